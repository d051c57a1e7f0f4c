// Writes the generated seeds of the fuzz targets: for frame_decoder_fuzz one
// well-formed stream per file, built with the real encoders so the seeds follow
// the wire format; for machine_profile_fuzz the built-in profile.
#include <cstdio>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "components/driver/machine_profile.h"
#include "com/safearray.h"
#include "rpc/messages.h"
#include "rpc/wire_format.h"

namespace ovra::rpc {
namespace {

template <class Message>
std::vector<std::uint8_t> FrameOf(MessageType type, const Message& message) {
  std::vector<std::uint8_t> payload;
  EncodeMessage(message, nullptr, &payload);
  return EncodeFrame(type, 1, payload);
}

bool WriteSeed(const std::string& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

int WriteFrameSeeds(const std::string& dir) {
  const GUID some_guid = MakeGuid("{12062400-F48E-42E4-97E6-594F3C1D12FE}");
  InvokeRequest invoke;
  invoke.ref = 1;
  invoke.dispid = 3;
  invoke.args.resize(3);
  invoke.args[0].value = Variant::FromLong(42);
  invoke.args[1].value = Variant::FromUtf8("Brightness");
  invoke.args[1].by_ref = true;
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 8);
  invoke.args[2].value->vt = VT_ARRAY | VT_UI1;
  invoke.args[2].value->parray = bytes;

  InvokeReply reply;
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG index = 0;
  Variant element = Variant::FromDouble(1.5);
  SafeArrayPutElement(values, &index, element.Get());
  reply.result->vt = VT_ARRAY | VT_VARIANT;
  reply.result->parray = values;
  reply.by_ref_results.resize(1);
  reply.by_ref_results[0].index = 1;
  reply.by_ref_results[0].value = Variant::FromBool(true);

  std::vector<std::uint8_t> stream = FrameOf(MessageType::kHello, HelloMessage{});
  const auto call = FrameOf(MessageType::kInvoke, invoke);
  stream.insert(stream.end(), call.begin(), call.end());

  std::vector<std::uint8_t> invoke_payload;
  EncodeMessage(invoke, nullptr, &invoke_payload);
  std::vector<std::uint8_t> release_payload;
  EncodeMessage(ReferenceCountRequest{1, 1}, nullptr, &release_payload);
  BatchRequest batch;
  batch.calls = {{MessageType::kRelease, release_payload}, {MessageType::kInvoke, invoke_payload}};

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } seeds[] = {
      {"hello", FrameOf(MessageType::kHello, HelloMessage{})},
      {"create", FrameOf(MessageType::kCreateInstance, CreateInstanceRequest{some_guid, some_guid})},
      {"names", FrameOf(MessageType::kGetIDsOfNames, GetIDsOfNamesRequest{1, 0, {"Get", "DisplayID"}})},
      {"invoke", call},
      {"invoke-reply", FrameOf(ReplyTypeOf(MessageType::kInvoke), reply)},
      {"release", FrameOf(MessageType::kRelease, ReferenceCountRequest{1, 2})},
      {"notify", FrameOf(MessageType::kNotify, NotifyRequest{Notification::kDisplayChange})},
      {"status-lines", FrameOf(ReplyTypeOf(MessageType::kGetStatusLines),
                               GetStatusLinesReply{S_OK, {"0. Launching..."}})},
      {"error", FrameOf(MessageType::kError, ErrorReply{RPC_E_INVALID_DATA, "truncated"})},
      {"stream", stream},
      {"batch", FrameOf(MessageType::kBatch, batch)},
  };
  for (const auto& seed : seeds) {
    if (!WriteSeed(dir, seed.name, seed.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.name);
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace ovra::rpc

int main(int argc, char** argv) {
  const std::string target = argc == 3 ? argv[1] : "";
  if (target == "frame_decoder") return ovra::rpc::WriteFrameSeeds(argv[2]);
  if (target == "machine_profile") {
    const std::string_view text = ovra::sim::DefaultMachineProfileText();
    return ovra::rpc::WriteSeed(argv[2], "default",
                                std::vector<std::uint8_t>(text.begin(), text.end()))
               ? 0
               : 1;
  }
  std::fprintf(stderr, "usage: %s frame_decoder|machine_profile DIRECTORY\n", argv[0]);
  return 2;
}
