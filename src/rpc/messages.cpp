// Body codecs of the requests and replies.
#include "rpc/messages.h"

#include <deque>

#include "com/result.h"

namespace ovra::rpc {

namespace {

// Turns the messages of the protocol into frame bodies and back, one EncodeBody and one DecodeBody
// per message. Nothing in the bytes names a field, so the two functions of a pair must handle the
// same fields in the same order and widths. Encoders append to a ByteWriter and can fail where
// they encode a VARIANT. Decoders mostly leave single reads unchecked and rely on the reader
// remembering a failure until Done asks for it, but they check a count before sizing a container
// by it. The Invoke codecs alone use the mapper, which turns objects into references and back.
constexpr std::uint8_t kArgumentByRef = 0x01;
// The limits are handed to ByteReader::Count before a vector is sized, so a corrupt count cannot
// ask for an unbounded allocation. Only decoders apply them.
constexpr std::uint32_t kMaxMembers = 65536;
constexpr std::uint32_t kMaxParams = 1024;
// 1,048,576 lines, shared by the recent errors of GetServerInfoReply and the lines of
// GetStatusLinesReply.
constexpr std::uint32_t kMaxStatusLines = 1u << 20;

// A description decoded from the wire, with the strings its views point into.
struct OwnedInterfaceDescription {
  // A short string may keep its characters inside the string object itself, so a container that
  // moved its elements while growing would leave earlier views dangling.
  std::deque<std::string> strings;  // a deque never moves its elements
  // Its name, member names and type names view the strings above, so a copy of the description
  // alone must not outlive this object.
  InterfaceDescription description;

  // Takes the text over and returns a view that holds as long as this object does. Callers move
  // their scratch string in and then read the next text into it.
  std::string_view Keep(std::string text) { return strings.emplace_back(std::move(text)); }
};

// Leaves the reason in the reader, where DecodeMessage picks it up as the error text, and gives
// the decoder its return value in one expression.
HRESULT Malformed(ByteReader* in, std::string what) {
  in->Fail(std::move(what));
  return RPC_E_INVALID_DATA;
}

// The closing check of most decoders: one failed read anywhere before it fails the body. Bytes
// left over are not looked at here but by DecodeMessage, through ExpectEnd.
HRESULT Done(ByteReader* in) { return in->ok() ? S_OK : RPC_E_INVALID_DATA; }

// The return value tells whether the read worked, not what the peer sent: a body that holds E_FAIL
// gives S_OK here and E_FAIL in *hr.
HRESULT ReadHResult(ByteReader* in, HRESULT* hr) { return in->I32(hr) ? S_OK : RPC_E_INVALID_DATA; }

}  // namespace

HRESULT EncodeBody(ByteWriter* out, const HelloMessage& message, ObjectReferenceMapper*) {
  out->U32(message.magic);
  out->U16(message.version);
  out->U32(message.process_id);
  return S_OK;
}

// The magic and the version are stored without being compared with kProtocolMagic or
// kProtocolVersion, so S_OK does not mean that the peer matches; the caller has to compare them.
HRESULT DecodeBody(ByteReader* in, HelloMessage* message, ObjectReferenceMapper*) {
  in->U32(&message->magic);
  in->U16(&message->version);
  in->U32(&message->process_id);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const ErrorReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  out->String(message.message);
  return S_OK;
}

// A failing hr is plain data here, so an error reply that arrived whole decodes with S_OK.
HRESULT DecodeBody(ByteReader* in, ErrorReply* message, ObjectReferenceMapper*) {
  in->I32(&message->hr);
  in->String(&message->message);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const StatusReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, StatusReply* message, ObjectReferenceMapper*) {
  return ReadHResult(in, &message->hr);
}

HRESULT EncodeBody(ByteWriter* out, const CreateInstanceRequest& message, ObjectReferenceMapper*) {
  out->Guid(message.clsid);
  out->Guid(message.iid);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, CreateInstanceRequest* message, ObjectReferenceMapper*) {
  in->Guid(&message->clsid);
  in->Guid(&message->iid);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const QueryInterfaceRequest& message, ObjectReferenceMapper*) {
  out->U64(message.ref);
  out->Guid(message.iid);
  return S_OK;
}

// The reference is stored as it came, even with kBatchResultBit set. ObjectServer::Serve puts the
// real reference in its place after decoding.
HRESULT DecodeBody(ByteReader* in, QueryInterfaceRequest* message, ObjectReferenceMapper*) {
  in->U64(&message->ref);
  in->Guid(&message->iid);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const ReferenceReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  out->U64(message.ref);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, ReferenceReply* message, ObjectReferenceMapper*) {
  in->I32(&message->hr);
  in->U64(&message->ref);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const ReferenceCountRequest& message, ObjectReferenceMapper*) {
  out->U64(message.ref);
  out->U32(message.count);
  return S_OK;
}

// A count of 0 passes the decoder; StubTable::AddRef and StubTable::Release are what refuse it.
HRESULT DecodeBody(ByteReader* in, ReferenceCountRequest* message, ObjectReferenceMapper*) {
  in->U64(&message->ref);
  in->U32(&message->count);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const GetIDsOfNamesRequest& message, ObjectReferenceMapper*) {
  out->U64(message.ref);
  out->U32(message.lcid);
  out->U32(static_cast<std::uint32_t>(message.names.size()));
  for (const std::string& name : message.names) out->String(name);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, GetIDsOfNamesRequest* message, ObjectReferenceMapper*) {
  std::uint32_t count = 0;
  in->U64(&message->ref);
  in->U32(&message->lcid);
  // The second argument is the fewest bytes one element can take, here the 4-byte length of an
  // empty string. A count of 1000 therefore stands for at least 4000 bytes of body.
  if (!in->Count(&count, 4, kMaxNames, "name")) return RPC_E_INVALID_DATA;
  // The first name is the member's and the others are its parameters', so without one there is
  // nothing to look up.
  if (count == 0) return Malformed(in, "GetIDsOfNames without a name");
  message->names.resize(count);
  for (std::string& name : message->names) in->String(&name);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const GetIDsOfNamesReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  out->U32(static_cast<std::uint32_t>(message.dispids.size()));
  for (DISPID id : message.dispids) out->I32(id);
  return S_OK;
}

// An empty list is valid here, unlike in the request. The decoder does not know how many names
// were asked for, so the caller must compare the number of DISPIDs before pairing them up.
HRESULT DecodeBody(ByteReader* in, GetIDsOfNamesReply* message, ObjectReferenceMapper*) {
  std::uint32_t count = 0;
  in->I32(&message->hr);
  if (!in->Count(&count, 4, kMaxNames, "DISPID")) return RPC_E_INVALID_DATA;
  message->dispids.resize(count);
  for (DISPID& id : message->dispids) in->I32(&id);
  return Done(in);
}

// Encoding an argument can export an object through the mapper. If a later argument fails,
// EncodeMessage drops the bytes, but undoing the exports already made is up to the owner of the
// mapper.
HRESULT EncodeBody(ByteWriter* out, const InvokeRequest& message, ObjectReferenceMapper* mapper) {
  out->U64(message.ref);
  out->I32(message.dispid);
  out->U16(message.flags);
  out->U32(message.lcid);
  out->U32(static_cast<std::uint32_t>(message.args.size()));
  for (const InvokeArgument& arg : message.args) {
    out->U8(arg.by_ref ? kArgumentByRef : 0);
    OVRA_TRY(EncodeVariant(out, *arg.value.Get(), mapper));
  }
  out->U32(static_cast<std::uint32_t>(message.named_args.size()));
  for (DISPID id : message.named_args) out->I32(id);
  return S_OK;
}

// Object arguments are imported through the mapper while they are read, so inside a batch the
// mapper must already know the results of the earlier calls.
HRESULT DecodeBody(ByteReader* in, InvokeRequest* message, ObjectReferenceMapper* mapper) {
  std::uint32_t count = 0;
  in->U64(&message->ref);
  in->I32(&message->dispid);
  in->U16(&message->flags);
  in->U32(&message->lcid);
  // An argument is at least its flags byte and a VARIANT type.
  if (!in->Count(&count, 3, kMaxArguments, "argument")) return RPC_E_INVALID_DATA;
  message->args.clear();
  message->args.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t flags = 0;
    if (!in->U8(&flags)) return RPC_E_INVALID_DATA;
    // A bit without a meaning here is refused rather than ignored: 0x01 passes, while 0x03 leaves
    // 0x02 after the mask and fails.
    if (flags & ~kArgumentByRef) return Malformed(in, "unknown argument flags");
    InvokeArgument& arg = message->args.emplace_back();
    arg.by_ref = (flags & kArgumentByRef) != 0;
    // Decoding into a local keeps arg.value empty if DecodeVariant fails. The plain struct copy
    // then hands any string or object over to arg.value, so the local must not be cleared as well,
    // or it would be freed twice.
    VARIANT value;
    OVRA_TRY(DecodeVariant(in, &value, mapper));
    *arg.value.Get() = value;
  }
  // Each named DISPID belongs to one of the arguments, so their number is the limit: with two
  // arguments a count of 3 is refused, and with none only 0 passes.
  if (!in->Count(&count, 4, static_cast<std::uint32_t>(message->args.size()), "named argument"))
    return RPC_E_INVALID_DATA;
  message->named_args.resize(count);
  for (DISPID& id : message->named_args) in->I32(&id);
  return Done(in);
}

// The result, the exception and the by-reference values are written whatever message.hr is, so the
// layout does not depend on success.
HRESULT EncodeBody(ByteWriter* out, const InvokeReply& message, ObjectReferenceMapper* mapper) {
  out->I32(message.hr);
  OVRA_TRY(EncodeVariant(out, *message.result.Get(), mapper));
  out->U32(message.arg_error);
  out->U16(message.exception.code);
  out->I32(message.exception.scode);
  out->String(message.exception.source);
  out->String(message.exception.description);
  out->U32(static_cast<std::uint32_t>(message.by_ref_results.size()));
  for (const ByRefResult& result : message.by_ref_results) {
    out->U32(result.index);
    OVRA_TRY(EncodeVariant(out, *result.value.Get(), mapper));
  }
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, InvokeReply* message, ObjectReferenceMapper* mapper) {
  // FAILED tests the read alone. A reply whose own hr is a failure goes on to have its other
  // fields decoded.
  if (FAILED(ReadHResult(in, &message->hr))) return RPC_E_INVALID_DATA;
  VARIANT value;
  OVRA_TRY(DecodeVariant(in, &value, mapper));
  // The assignment below overwrites the bits without releasing anything, so what the message held
  // before must go first. It goes only after the new value has been decoded.
  message->result.Clear();
  *message->result.Get() = value;
  std::uint32_t count = 0;
  in->U32(&message->arg_error);
  in->U16(&message->exception.code);
  in->I32(&message->exception.scode);
  in->String(&message->exception.source);
  in->String(&message->exception.description);
  // The least size is 6: a 4-byte index and the 2-byte type of an empty VARIANT.
  if (!in->Count(&count, 6, kMaxArguments, "by-reference result")) return RPC_E_INVALID_DATA;
  message->by_ref_results.clear();
  message->by_ref_results.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ByRefResult& result = message->by_ref_results.emplace_back();
    // The index is not compared with the number of arguments, which the reply does not carry; the
    // caller must do so before using it on the request's args.
    if (!in->U32(&result.index)) return RPC_E_INVALID_DATA;
    // The same local serves each round, because the copy below passes its contents on to the new
    // element.
    OVRA_TRY(DecodeVariant(in, &value, mapper));
    *result.value.Get() = value;
  }
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const GetTypeInfoRequest& message, ObjectReferenceMapper*) {
  out->U64(message.ref);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, GetTypeInfoRequest* message, ObjectReferenceMapper*) {
  in->U64(&message->ref);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const GetTypeInfoReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  // The placeholder has the same layout as a real description, so no extra flag is needed. The
  // receiver decodes it to a description that is present but has no name and no members, and must
  // go by hr instead.
  if (!message.description) {
    // A failed lookup: an empty description.
    out->String({});
    out->Guid(GUID_NULL);
    out->U32(0);
    return S_OK;
  }
  const InterfaceDescription& description = *message.description;
  out->String(description.name);
  out->Guid(description.iid);
  out->U32(static_cast<std::uint32_t>(description.members.size()));
  for (const MemberDescription& member : description.members) {
    out->I32(member.dispid);
    out->String(member.name);
    out->U8(static_cast<std::uint8_t>(member.kind));
    out->U32(static_cast<std::uint32_t>(member.params.size()));
    for (const ParamDescription& param : member.params) {
      out->String(param.name);
      out->U16(param.type.vt);
      out->String(param.type.type_name);
      out->U8(static_cast<std::uint8_t>(param.direction));
    }
  }
  return S_OK;
}

// Builds the description aside and publishes it only when the whole body has been read, so a
// failure leaves message->description as it was.
HRESULT DecodeBody(ByteReader* in, GetTypeInfoReply* message, ObjectReferenceMapper*) {
  auto owned = std::make_shared<OwnedInterfaceDescription>();
  InterfaceDescription& description = owned->description;
  std::string text;
  // The least sizes used below are 4 + 4 + 1 + 4 = 13 bytes for a member and 4 + 2 + 4 + 1 = 11
  // for a parameter, both with empty names.
  std::uint32_t members = 0;
  in->I32(&message->hr);
  in->String(&text);
  description.name = owned->Keep(std::move(text));
  in->Guid(&description.iid);
  // dispid, name length, kind, parameter count.
  if (!in->Count(&members, 13, kMaxMembers, "member")) return RPC_E_INVALID_DATA;
  description.members.resize(members);
  for (MemberDescription& member : description.members) {
    std::uint8_t kind = 0;
    std::uint32_t params = 0;
    in->I32(&member.dispid);
    in->String(&text);
    member.name = owned->Keep(std::move(text));
    in->U8(&kind);
    // The test relies on kPropertyPutRef being the highest enumerator. A kind added above it is
    // refused until this bound moves too, and the same goes for kRetval in the direction test.
    if (kind > static_cast<std::uint8_t>(MemberKind::kPropertyPutRef))
      return Malformed(in, "unknown member kind " + std::to_string(kind));
    member.kind = static_cast<MemberKind>(kind);
    // name length, type, type name length, direction.
    if (!in->Count(&params, 11, kMaxParams, "parameter")) return RPC_E_INVALID_DATA;
    member.params.resize(params);
    for (ParamDescription& param : member.params) {
      std::uint8_t direction = 0;
      in->String(&param.name);
      in->U16(&param.type.vt);
      in->String(&text);
      param.type.type_name = owned->Keep(std::move(text));
      in->U8(&direction);
      if (direction > static_cast<std::uint8_t>(ParamDirection::kRetval))
        return Malformed(in, "unknown parameter direction " + std::to_string(direction));
      param.direction = static_cast<ParamDirection>(direction);
    }
    // Checking after each member ends the loop at the first failed read instead of running through
    // up to 65536 members with nothing left to read.
    if (!in->ok()) return RPC_E_INVALID_DATA;
  }
  if (!in->ok()) return RPC_E_INVALID_DATA;
  // The aliasing constructor yields a pointer to the description that shares ownership of the
  // whole object, so the strings behind the views live as long as the reply's pointer.
  message->description = std::shared_ptr<const InterfaceDescription>(owned, &owned->description);
  return S_OK;
}

HRESULT EncodeBody(ByteWriter*, const GetServerInfoRequest&, ObjectReferenceMapper*) {
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, GetServerInfoRequest*, ObjectReferenceMapper*) {
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const GetServerInfoReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  out->U32(message.info.process_id);
  // The signed time travels as its 64-bit pattern: -1 goes out as 2^64 - 1 and the cast in the
  // decoder makes it -1 again.
  out->U64(static_cast<std::uint64_t>(message.info.start_time));
  out->String(message.info.machine_profile);
  out->String(message.info.log_file);
  out->String(message.info.driver_component);
  out->String(message.info.driver_source);
  out->U32(static_cast<std::uint32_t>(message.info.recent_errors.size()));
  for (const std::string& line : message.info.recent_errors) out->String(line);
  out->String(message.info.version);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, GetServerInfoReply* message, ObjectReferenceMapper*) {
  std::uint32_t count = 0;
  std::uint64_t start = 0;
  in->I32(&message->hr);
  in->U32(&message->info.process_id);
  in->U64(&start);
  message->info.start_time = static_cast<std::int64_t>(start);
  in->String(&message->info.machine_profile);
  in->String(&message->info.log_file);
  in->String(&message->info.driver_component);
  in->String(&message->info.driver_source);
  if (!in->Count(&count, 4, kMaxStatusLines, "error line")) return RPC_E_INVALID_DATA;
  message->info.recent_errors.resize(count);
  for (std::string& line : message->info.recent_errors) in->String(&line);
  // The version follows the error lines on the wire, so it can be read only after all of them.
  in->String(&message->info.version);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter*, const GetStatusLinesRequest&, ObjectReferenceMapper*) {
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, GetStatusLinesRequest*, ObjectReferenceMapper*) {
  return Done(in);
}

HRESULT EncodeBody(ByteWriter* out, const GetStatusLinesReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  out->U32(static_cast<std::uint32_t>(message.lines.size()));
  for (const std::string& line : message.lines) out->String(line);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, GetStatusLinesReply* message, ObjectReferenceMapper*) {
  std::uint32_t count = 0;
  in->I32(&message->hr);
  if (!in->Count(&count, 4, kMaxStatusLines, "status line")) return RPC_E_INVALID_DATA;
  message->lines.resize(count);
  for (std::string& line : message->lines) in->String(&line);
  return Done(in);
}

HRESULT EncodeBody(ByteWriter*, const ShutdownRequest&, ObjectReferenceMapper*) { return S_OK; }

HRESULT DecodeBody(ByteReader* in, ShutdownRequest*, ObjectReferenceMapper*) { return Done(in); }

HRESULT EncodeBody(ByteWriter* out, const NotifyRequest& message, ObjectReferenceMapper*) {
  out->U16(static_cast<std::uint16_t>(message.what));
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, NotifyRequest* message, ObjectReferenceMapper*) {
  std::uint16_t what = 0;
  // Checked at once, so that a body cut short is reported as such and not as an unknown
  // notification 0.
  if (!in->U16(&what)) return RPC_E_INVALID_DATA;
  // The value is matched before the cast: 1 and 2 pass, 0 and 3 do not. A new enumerator has to be
  // added here as well.
  if (what != static_cast<std::uint16_t>(Notification::kDeviceChange) &&
      what != static_cast<std::uint16_t>(Notification::kDisplayChange))
    return Malformed(in, "unknown notification " + std::to_string(what));
  message->what = static_cast<Notification>(what);
  return S_OK;
}

namespace {

// A batch's items: u32 count, then per item u16 type, u32 length, the bytes.
void WriteBatchItems(ByteWriter* out, const std::vector<BatchItem>& items) {
  // An item takes 6 bytes besides its payload, so one of 10 bytes adds 16.
  // ObjectServer::ServeBatch counts with the same 6 when it keeps a reply within a frame.
  out->U32(static_cast<std::uint32_t>(items.size()));
  for (const BatchItem& item : items) {
    out->U16(static_cast<std::uint16_t>(item.type));
    out->U32(static_cast<std::uint32_t>(item.payload.size()));
    out->Bytes(item.payload);
  }
}

// Fills the items with views into the reader's bytes, not copies, so the frame must outlive them.
// min_count is 1 for requests and 0 for replies.
HRESULT ReadBatchItems(ByteReader* in, std::uint32_t min_count, std::vector<BatchItem>* items) {
  std::uint32_t count = 0;
  if (!in->Count(&count, 6, kMaxBatchCalls, "batch call")) return RPC_E_INVALID_DATA;
  if (count < min_count) return Malformed(in, "a batch without calls");
  items->resize(count);
  for (BatchItem& item : *items) {
    std::uint16_t type = 0;
    std::uint32_t length = 0;
    in->U16(&type);
    in->U32(&length);
    // The type is not checked here; the server answers one it does not know with an error for that
    // call alone.
    item.type = static_cast<MessageType>(type);
    if (!in->Bytes(length, &item.payload)) return RPC_E_INVALID_DATA;
  }
  return Done(in);
}

}  // namespace

HRESULT EncodeBody(ByteWriter* out, const BatchRequest& message, ObjectReferenceMapper*) {
  out->U32(static_cast<std::uint32_t>(message.mode));
  WriteBatchItems(out, message.calls);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, BatchRequest* message, ObjectReferenceMapper*) {
  std::uint32_t mode = 0;
  if (!in->U32(&mode)) return RPC_E_INVALID_DATA;
  if (mode != static_cast<std::uint32_t>(BatchMode::kRunAll) &&
      mode != static_cast<std::uint32_t>(BatchMode::kStopAtFailure))
    return Malformed(in, "unknown batch mode " + std::to_string(mode));
  message->mode = static_cast<BatchMode>(mode);
  // A batch needs at least one call.
  return ReadBatchItems(in, 1, &message->calls);
}

// The hr and the item count make up the 8 bytes with which ServeBatch starts its running size.
HRESULT EncodeBody(ByteWriter* out, const BatchReply& message, ObjectReferenceMapper*) {
  out->I32(message.hr);
  WriteBatchItems(out, message.replies);
  return S_OK;
}

HRESULT DecodeBody(ByteReader* in, BatchReply* message, ObjectReferenceMapper*) {
  if (FAILED(ReadHResult(in, &message->hr))) return RPC_E_INVALID_DATA;
  return ReadBatchItems(in, 0, &message->replies);
}

}  // namespace ovra::rpc
