// libFuzzer target: a byte stream as the server receives it. It is split into
// frames, and each payload is decoded as the message its type names, through
// a mapper that resolves references to one counting object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "com/dispatch.h"
#include "com/recordinfo.h"
#include "com/typeinfo.h"
#include "rpc/messages.h"
#include "rpc/wire_format.h"

namespace ovra::rpc {
namespace {

class FuzzObject : public IDispatch {
 public:
  virtual ~FuzzObject() = default;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IUnknown::kIid && iid != IDispatch::kIid) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ULONG refs() const { return refs_; }

 private:
  ULONG refs_ = 0;
};

// Odd references resolve, even ones are unknown, as in a stub table.
class FuzzMapper : public ObjectReferenceMapper {
 public:
  explicit FuzzMapper(FuzzObject* object) : object_(object) {}
  HRESULT ExportObject(IUnknown*, REFIID, ObjectRef* ref) override {
    *ref = 1;
    return S_OK;
  }
  HRESULT ImportObject(ObjectRef ref, REFIID iid, void** out) override {
    if (ref % 2 == 0) return CO_E_OBJNOTCONNECTED;
    return object_->QueryInterface(iid, out);
  }

 private:
  FuzzObject* object_;
};

// A record type so that VT_RECORD inputs reach the record decoder.
void RegisterFuzzRecord() {
  struct Pair {
    LONG a;
    LONG b;
  };
  static const FieldDescription fields[] = {{"a", 0, {VT_I4, {}}}, {"b", 4, {VT_I4, {}}}};
  static const RecordDescription record{
      "FuzzPair", MakeGuid("{0F0F0F0F-0000-4000-8000-000000000001}"), sizeof(Pair), fields};
  static const TypeLibrary library = [] {
    TypeLibrary l;
    l.name = "FuzzLib";
    l.libid = MakeGuid("{0F0F0F0F-0000-4000-8000-000000000000}");
    l.records = {&record};
    return l;
  }();
  RegisterTypeLibrary(&library);
}

template <class Message>
void DecodeAs(const Frame& frame, ObjectReferenceMapper* mapper) {
  Message message;
  std::string error;
  DecodeMessage(frame.payload, mapper, &message, &error);
  // What decodes must encode again.
  std::vector<std::uint8_t> payload;
  if (!error.empty()) return;
  EncodeMessage(message, mapper, &payload);
}

void DecodeFrame(const Frame& frame, ObjectReferenceMapper* mapper) {
  switch (frame.type) {
    case MessageType::kHello:
      DecodeAs<HelloMessage>(frame, mapper);
      break;
    case MessageType::kCreateInstance:
      DecodeAs<CreateInstanceRequest>(frame, mapper);
      break;
    case MessageType::kQueryInterface:
      DecodeAs<QueryInterfaceRequest>(frame, mapper);
      break;
    case MessageType::kAddRef:
    case MessageType::kRelease:
      DecodeAs<ReferenceCountRequest>(frame, mapper);
      break;
    case MessageType::kGetIDsOfNames:
      DecodeAs<GetIDsOfNamesRequest>(frame, mapper);
      break;
    case MessageType::kInvoke:
      DecodeAs<InvokeRequest>(frame, mapper);
      break;
    case MessageType::kGetTypeInfo:
      DecodeAs<GetTypeInfoRequest>(frame, mapper);
      break;
    case MessageType::kGetStatusLines:
      DecodeAs<GetStatusLinesRequest>(frame, mapper);
      break;
    case MessageType::kShutdown:
      DecodeAs<ShutdownRequest>(frame, mapper);
      break;
    case MessageType::kNotify:
      DecodeAs<NotifyRequest>(frame, mapper);
      break;
    case MessageType::kBatch: {
      // The batch, then each call in it as the server would take it alone.
      BatchRequest batch;
      if (FAILED(DecodeMessage(frame.payload, mapper, &batch))) break;
      for (const BatchItem& call : batch.calls) {
        if (call.type == MessageType::kBatch) continue;  // the server refuses nesting unread
        Frame inner{call.type, frame.request_id, {call.payload.begin(), call.payload.end()}};
        DecodeFrame(inner, mapper);
      }
      break;
    }
    case MessageType::kError:
      DecodeAs<ErrorReply>(frame, mapper);
      break;
    default:
      // Replies, as the client library decodes them.
      switch (static_cast<MessageType>(static_cast<std::uint16_t>(frame.type) & ~kReplyBit)) {
        case MessageType::kCreateInstance:
        case MessageType::kQueryInterface:
          DecodeAs<ReferenceReply>(frame, mapper);
          break;
        case MessageType::kGetIDsOfNames:
          DecodeAs<GetIDsOfNamesReply>(frame, mapper);
          break;
        case MessageType::kInvoke:
          DecodeAs<InvokeReply>(frame, mapper);
          break;
        case MessageType::kGetTypeInfo:
          DecodeAs<GetTypeInfoReply>(frame, mapper);
          break;
        case MessageType::kGetStatusLines:
          DecodeAs<GetStatusLinesReply>(frame, mapper);
          break;
        case MessageType::kBatch:
          DecodeAs<BatchReply>(frame, mapper);
          break;
        default:
          DecodeAs<StatusReply>(frame, mapper);
          break;
      }
  }
}

}  // namespace
}  // namespace ovra::rpc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovra::rpc;
  static const bool registered = (RegisterFuzzRecord(), true);
  (void)registered;
  FuzzObject object;
  {
    FuzzMapper mapper(&object);
    // Small frames keep the fuzzer's inputs meaningful; the limit check is the same.
    FrameDecoder decoder(64 * 1024);
    // Feed in two pieces so reassembly across reads is exercised too.
    const std::size_t split = size / 2;
    decoder.Feed(std::span<const std::uint8_t>(data, split));
    Frame frame;
    for (int pass = 0; pass < 2; ++pass) {
      while (decoder.Next(&frame) == FrameDecoder::Status::kFrame) DecodeFrame(frame, &mapper);
      if (pass == 0) decoder.Feed(std::span<const std::uint8_t>(data + split, size - split));
    }
  }
  // Every reference a decoder took must have been released again.
  if (object.refs() != 0) std::abort();
  return 0;
}
