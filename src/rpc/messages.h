// The requests and replies of the wire protocol and their body codecs; the
// layouts are in docs/wire-protocol.md. Every reply starts with an HRESULT.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "com/dispatch.h"
#include "com/typeinfo.h"
#include "com/variant.h"
#include "rpc/variant_codec.h"
#include "rpc/wire_format.h"

namespace ovra::rpc {

// Sent first by the server on a connection it accepted, then by the client.
struct HelloMessage {
  std::uint32_t magic = kProtocolMagic;
  std::uint16_t version = kProtocolVersion;
  std::uint32_t process_id = 0;
};

// The answer to a request that could not be served at all.
struct ErrorReply {
  HRESULT hr = RPC_E_INVALID_DATA;
  std::string message;
};

// Reply to Hello, AddRef, Release, Shutdown and Notify.
struct StatusReply {
  HRESULT hr = S_OK;
};

struct CreateInstanceRequest {
  CLSID clsid;
  IID iid;
};

struct QueryInterfaceRequest {
  ObjectRef ref = 0;
  IID iid;
};

// Reply to CreateInstance and QueryInterface; the client owns one count on ref.
struct ReferenceReply {
  HRESULT hr = S_OK;
  ObjectRef ref = 0;
};

// AddRef and Release: count references at once.
struct ReferenceCountRequest {
  ObjectRef ref = 0;
  std::uint32_t count = 1;
};

struct GetIDsOfNamesRequest {
  ObjectRef ref = 0;
  LCID lcid = LOCALE_USER_DEFAULT;
  std::vector<std::string> names;  // UTF-8; the member first, then parameter names
};

struct GetIDsOfNamesReply {
  HRESULT hr = S_OK;
  std::vector<DISPID> dispids;  // one per name, DISPID_UNKNOWN where not found
};

struct InvokeArgument {
  Variant value;
  bool by_ref = false;  // [in,out]: the reply carries the value back
};

struct InvokeRequest {
  ObjectRef ref = 0;
  DISPID dispid = 0;
  WORD flags = DISPATCH_METHOD;
  LCID lcid = LOCALE_USER_DEFAULT;
  std::vector<InvokeArgument> args;  // in DISPPARAMS order: the last argument first
  std::vector<DISPID> named_args;
};

struct ExceptionInfo {
  WORD code = 0;
  HRESULT scode = S_OK;
  std::string source;
  std::string description;
};

struct ByRefResult {
  std::uint32_t index = 0;  // into InvokeRequest::args
  Variant value;
};

struct InvokeReply {
  HRESULT hr = S_OK;
  Variant result;
  std::uint32_t arg_error = 0;
  ExceptionInfo exception;
  std::vector<ByRefResult> by_ref_results;
};

struct GetTypeInfoRequest {
  ObjectRef ref = 0;
};

struct GetTypeInfoReply {
  HRESULT hr = S_OK;
  // The server points at its static description; a decoded reply owns its copy.
  std::shared_ptr<const InterfaceDescription> description;
};

// What the server says about itself: for `ovractl status` and for messages
// that send the user to the server's log.
struct ServerInfo {
  std::uint32_t process_id = 0;
  std::int64_t start_time = 0;   // seconds since the epoch
  std::string machine_profile;   // the profile file it loaded from, empty for the built-in one
  std::string log_file;          // where its standard error and status lines go
  std::string driver_component;  // "<registered name> (<library>)" of the driver component
  std::string driver_source;     // what a driver component that reads no machine profile reads
                                 // instead ("kernel: /sys, /dev"); empty when it reads the profile
  std::vector<std::string> recent_errors;  // the last error lines of its log, oldest first
  std::string version;                     // the server's release ("1.0.0")
};

struct GetServerInfoRequest {};
struct GetServerInfoReply {
  HRESULT hr = S_OK;
  ServerInfo info;
};

struct GetStatusLinesRequest {};

struct GetStatusLinesReply {
  HRESULT hr = S_OK;
  std::vector<std::string> lines;
};

// The status window's OK command.
struct ShutdownRequest {};

enum class Notification : std::uint16_t { kDeviceChange = 1, kDisplayChange = 2 };

struct NotifyRequest {
  Notification what = Notification::kDeviceChange;
};

// Several requests in one frame, served in order as if each came alone. In
// the `ref` of a call, or an object argument, a reference with
// kBatchResultBit set stands for the object an earlier call of the same batch
// returned (a ReferenceReply's ref, an Invoke's object result).
inline constexpr ObjectRef kBatchResultBit = ObjectRef{1} << 63;
constexpr ObjectRef BatchResultRef(std::uint32_t call_index) {
  return kBatchResultBit | call_index;
}

enum class BatchMode : std::uint32_t {
  kRunAll = 0,
  kStopAtFailure = 1,  // no call runs after one whose reply failed or was an Error
};

// A request or reply inside a batch; the payload is viewed, not owned (the
// frame's or the sender's bytes).
struct BatchItem {
  MessageType type = MessageType::kError;
  std::span<const std::uint8_t> payload;
};

struct BatchRequest {
  BatchMode mode = BatchMode::kStopAtFailure;
  std::vector<BatchItem> calls;
};

// One reply per call that ran, in order: the call's reply type, or kError.
struct BatchReply {
  HRESULT hr = S_OK;
  std::vector<BatchItem> replies;
};

// Body codecs, one pair per message. Encoders fail only on values that cannot
// cross (VARIANT types, objects without a mapper); decoders check every read.
// A reply with a failing HRESULT carries its other fields all the same.
HRESULT EncodeBody(ByteWriter* out, const HelloMessage& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, HelloMessage* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const ErrorReply& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, ErrorReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const StatusReply& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, StatusReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const CreateInstanceRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, CreateInstanceRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const QueryInterfaceRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, QueryInterfaceRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const ReferenceReply& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, ReferenceReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const ReferenceCountRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, ReferenceCountRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetIDsOfNamesRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetIDsOfNamesRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetIDsOfNamesReply& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetIDsOfNamesReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const InvokeRequest& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, InvokeRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const InvokeReply& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, InvokeReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetTypeInfoRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetTypeInfoRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetTypeInfoReply& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetTypeInfoReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetServerInfoRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetServerInfoRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetServerInfoReply& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetServerInfoReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetStatusLinesRequest& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetStatusLinesRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const GetStatusLinesReply& message,
                   ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, GetStatusLinesReply* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const ShutdownRequest& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, ShutdownRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const NotifyRequest& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, NotifyRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const BatchRequest& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, BatchRequest* message, ObjectReferenceMapper* mapper);
HRESULT EncodeBody(ByteWriter* out, const BatchReply& message, ObjectReferenceMapper* mapper);
HRESULT DecodeBody(ByteReader* in, BatchReply* message, ObjectReferenceMapper* mapper);

// A whole payload from one message, written into *payload's own storage (so a
// caller that keeps one vector for its replies allocates once); on failure
// *payload is empty.
template <class Message>
HRESULT EncodeMessage(const Message& message, ObjectReferenceMapper* mapper,
                      std::vector<std::uint8_t>* payload) {
  ByteWriter out(std::move(*payload));
  HRESULT hr = EncodeBody(&out, message, mapper);
  *payload = out.Take();
  if (FAILED(hr)) payload->clear();
  return hr;
}

// One message from a whole payload; trailing bytes are malformed. On failure
// *error (when given) says what was wrong.
template <class Message>
HRESULT DecodeMessage(std::span<const std::uint8_t> payload, ObjectReferenceMapper* mapper,
                      Message* message, std::string* error = nullptr) {
  ByteReader in(payload);
  HRESULT hr = DecodeBody(&in, message, mapper);
  if (SUCCEEDED(hr) && !in.ExpectEnd()) hr = RPC_E_INVALID_DATA;
  if (FAILED(hr) && error) *error = in.error().empty() ? FormatHResult(hr) : in.error();
  return hr;
}

}  // namespace ovra::rpc
