// Writes the generated seeds of the fuzz targets: for frame_decoder_fuzz one
// well-formed stream per file, built with the real encoders so the seeds follow
// the wire format; for machine_profile_fuzz the built-in profile; for
// state_file_fuzz state files the simulated driver saved.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/le.h"
#include "com/safearray.h"
#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/color_control.h"
#include "driver_abi/data_setting.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/gamma_ramp.h"
#include "driver_abi/monitor_power.h"
#include "driver_abi/operations.h"
#include "driver_abi/power_settings.h"
#include "rpc/messages.h"
#include "rpc/wire_format.h"

namespace ovra::rpc {
namespace {

// Encodes the message and wraps it in one frame. No mapper is passed, since the variants put into
// the seeds hold numbers, strings and arrays, not interface pointers. Each frame gets request id
// 1, so the frames of the "stream" seed share it.
template <class Message>
std::vector<std::uint8_t> FrameOf(MessageType type, const Message& message) {
  std::vector<std::uint8_t> payload;
  EncodeMessage(message, nullptr, &payload);
  return EncodeFrame(type, 1, payload);
}

// Replaces the file if it exists; the directory must already be there, as nothing here creates it.
bool WriteSeed(const std::string& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed after a short write too. Its result counts
  // because buffered bytes may reach the disk, and fail, only at the close.
  return std::fclose(file) == 0 && ok;
}

int WriteFrameSeeds(const std::string& dir) {
  // The CLSID that kClassList gives "Display"; the "create" seed uses it for both of its GUID
  // fields.
  const GUID some_guid = MakeGuid("{12062400-F48E-42E4-97E6-594F3C1D12FE}");
  InvokeRequest invoke;
  invoke.ref = 1;
  invoke.dispid = 3;
  invoke.args.resize(3);
  invoke.args[0].value = Variant::FromLong(42);
  invoke.args[1].value = Variant::FromUtf8("Brightness");
  invoke.args[1].by_ref = true;
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 8);
  // vt must name the same element type the array was created with, because readers of parray go by
  // it. The array is handed over here, and this function does not destroy it itself.
  invoke.args[2].value->vt = VT_ARRAY | VT_UI1;
  invoke.args[2].value->parray = bytes;

  InvokeReply reply;
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG index = 0;
  Variant element = Variant::FromDouble(1.5);
  // Only element 0 is set; element 1 stays as the array's creation left it.
  SafeArrayPutElement(values, &index, element.Get());
  reply.result->vt = VT_ARRAY | VT_VARIANT;
  reply.result->parray = values;
  reply.by_ref_results.resize(1);
  // Index 1 is the position of the argument marked by_ref in the request above.
  reply.by_ref_results[0].index = 1;
  reply.by_ref_results[0].value = Variant::FromBool(true);

  // Two frames back to back in one file, so that the decoder has to find where the first ends and
  // carry on with the second.
  std::vector<std::uint8_t> stream = FrameOf(MessageType::kHello, HelloMessage{});
  const auto call = FrameOf(MessageType::kInvoke, invoke);
  stream.insert(stream.end(), call.begin(), call.end());

  // A batch item carries its type beside a bare payload, so these two are encoded without the
  // frame that FrameOf would add.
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
      {"create",
       FrameOf(MessageType::kCreateInstance, CreateInstanceRequest{some_guid, some_guid})},
      {"names",
       FrameOf(MessageType::kGetIDsOfNames, GetIDsOfNamesRequest{1, 0, {"Get", "DisplayID"}})},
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
  // Stops at the first file that fails; those written before it stay.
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

namespace ovra::sim {
namespace {

// State files the simulated driver saved: after its first write, and after
// writes to most of its sections.
int WriteStateSeeds(const std::string& dir) {
  // mkdtemp replaces the X's in place, so this has to be a writable array; from then on it holds
  // the directory's name.
  char pattern[] = "/tmp/ovra-state-seeds-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path file = DriverStateFile(pattern);
  int status = 0;
  {
    // The inner scope destroys the driver before its directory is removed below.
    SimulatedDriver driver(DefaultMachineProfile(), file);
    // Takes the record by value, so anything the driver writes back lands in the copy. A failure
    // is only noted in status and the later steps still run.
    auto write = [&](ULONG operation, auto record) {
      if (driver.Write(operation, sizeof record, AsBytes(record).data()) != S_OK) status = 1;
    };
    // Copies the state file as it is at this moment, so the place of each call among the writes
    // decides what the seed holds. A file that cannot be opened reads as empty and counts as a
    // failure.
    auto keep = [&](const char* name) {
      std::ifstream in(file, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.empty() ||
          !rpc::WriteSeed(dir, name, std::vector<std::uint8_t>(text.begin(), text.end())))
        status = 1;
    };
    DriverSettingRecord setting{};
    setting.selector = kSettingSelectorGeneral;
    setting.name.SetAscii("NumGammaBits");
    setting.value = 10;
    write(kDriverSettingOperation, setting);
    keep("state-first-write");

    MonitorPowerRecord power{};
    power.display_id = kDefaultTvId;
    power.power_state = kMonitorPowerOff;
    write(kMonitorPowerOperation, power);
    PowerSettingsRecord plan{};
    plan.power_source = kPowerSourceDC;
    plan.request_kind = kPowerRequestPlan;
    plan.power_plan = 2;
    write(kPowerSettingsOperation, plan);
    GammaRampRecord gamma{};
    gamma.display_id = kDefaultPanelId;
    gamma.table_type = kGammaTableAbsolute;
    for (std::size_t i = 0; i < kAbsoluteGammaPoints; ++i) {
      // Point 10 gives 640 for red and green and 320 for blue. Products fit in 16 bits up to point
      // 1023 (65472).
      const auto value = static_cast<std::uint16_t>(i * 64);
      gamma.red[i] = value;
      gamma.green[i] = value;
      gamma.blue[i] = static_cast<std::uint16_t>(value / 2);
    }
    write(kGammaRampOperation, gamma);
    ColorControlRecord hue{};
    hue.display_id = kDefaultPanelId;
    hue.request_kind = kColorRequestHueSaturation;
    hue.hue = 40;
    hue.saturation = -20;
    write(kColorSettingsOperation, hue);
    DataSettingRecord data{};
    data.selector = kDataSettingSelectorColor;
    data.name.Set(ColorExSettingName(kDefaultTvId));
    data.data_length = 64;
    write(kDataSettingOperation, data);
    keep("state-many-writes");
  }
  std::filesystem::remove_all(pattern);
  if (status != 0) std::fprintf(stderr, "cannot write the state seeds in %s\n", dir.c_str());
  return status;
}

}  // namespace
}  // namespace ovra::sim

int main(int argc, char** argv) {
  // With any other argument count the target stays empty, matches nothing and ends at the usage
  // text; argv[2] is therefore read only when it exists.
  const std::string target = argc == 3 ? argv[1] : "";
  if (target == "frame_decoder") return ovra::rpc::WriteFrameSeeds(argv[2]);
  if (target == "machine_profile") {
    const std::string_view text = ovra::sim::DefaultMachineProfileText();
    // WriteSeed returns true on success, which has to be turned into exit status 0; the other two
    // writers already return a status.
    return ovra::rpc::WriteSeed(argv[2], "default",
                                std::vector<std::uint8_t>(text.begin(), text.end()))
               ? 0
               : 1;
  }
  if (target == "state_file") return ovra::sim::WriteStateSeeds(argv[2]);
  std::fprintf(stderr, "usage: %s frame_decoder|machine_profile|state_file DIRECTORY\n", argv[0]);
  return 2;
}
