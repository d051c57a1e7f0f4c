// libFuzzer target: the simulated driver's state file as it may be found at a
// start (any bytes), read by the settings store and every section loader. The
// driver must start with it or set it aside (and say so); what it took, saved
// again by a write, must read back at the next start without a complaint.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "com/le.h"
#include "components/driver/machine_profile.h"
#include "components/driver/simulated_driver.h"
#include "driver_abi/driver_setting.h"
#include "driver_abi/operations.h"

namespace {

using namespace ovra;

// A home of this process's own, on a memory file system where there is one:
// every write of the state file is flushed to disk.
const std::filesystem::path& Home() {
  static const struct Home {
    Home() {
      std::error_code ec;
      const bool shm = std::filesystem::is_directory("/dev/shm", ec);
      path = (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
             ("ovra-state-fuzz-" + std::to_string(::getpid()));
    }
    ~Home() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
  } home;
  return home.path;
}

const sim::MachineProfile& Profile() {
  static const sim::MachineProfile profile = sim::DefaultMachineProfile();
  return profile;
}

DriverSettingRecord Setting(ULONG value) {
  DriverSettingRecord r{};
  r.selector = kSettingSelectorGeneral;
  r.name.SetAscii("FuzzWitness");
  r.value = value;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = sim::DriverStateFile(Home());
  std::error_code ec;
  std::filesystem::remove_all(file.parent_path(), ec);
  std::filesystem::create_directories(file.parent_path(), ec);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  std::string warning;
  auto driver = std::make_unique<sim::SimulatedDriver>(Profile(), file, &warning);
  // A file set aside whole leaves the profile's state, whose round trip the seeds cover.
  if (!std::filesystem::exists(file, ec)) {
    if (warning.empty()) std::abort();
    return 0;
  }
  DriverSettingRecord write = Setting(static_cast<ULONG>(size));
  const HRESULT written =
      driver->Write(kDriverSettingOperation, sizeof write, AsBytes(write).data());
  // A write fails only when its file could not be kept (one that would be too large to read back).
  if (written != S_OK) {
    if (write.header.driver_error_code != kDriverErrorStorageFailed) std::abort();
    return 0;
  }
  driver.reset();

  std::string again;
  driver = std::make_unique<sim::SimulatedDriver>(Profile(), file, &again);
  if (!again.empty()) {
    std::fprintf(stderr, "a saved state was refused at the next start: %s\n", again.c_str());
    std::abort();
  }
  DriverSettingRecord back = Setting(0);
  if (driver->Read(kDriverSettingOperation, sizeof back, AsBytes(back).data()) != S_OK ||
      back.value != static_cast<ULONG>(size))
    std::abort();
  return 0;
}
