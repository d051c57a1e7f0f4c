// The color test fixture: simulated driver, real services, color classes.
#include "color_fixture.h"

#include <cstring>
#include <random>

#include "color/color_classes.h"
#include "driver_abi/data_setting.h"
#include "platform/registry.h"
#include "services/di_accessor.h"
#include "services/display_identity.h"
#include "services/instance_provider.h"
#include "services/qvl_registry.h"
#include "services/settings_key.h"
#include "support/simulated_component.h"

namespace ovra::testing {
namespace {

// Runs the color objects against a simulated driver and a registry store private to each test.
// SetUp opens the store, builds the driver and registers the class creators, so it must finish
// before an object is created. Tests then steer the driver through faults and machine edits, and
// judge the result from its journal or a snapshot. The stored color helpers share one key, built
// here from the display id.
std::u16string ColorExName(ULONG display_id) {
  // The id is printed as a signed decimal, so one with the top bit set gets a minus sign:
  // 0x80000001 starts with "-2147483647".
  const std::string text = std::to_string(static_cast<LONG>(display_id)) + kColorExSuffix;
  // Widens char by char, which is right only while the text stays ASCII.
  return std::u16string(text.begin(), text.end());
}

}  // namespace

void ColorTest::SetUp() {
  std::random_device random;
  // Two random numbers keep the directories of tests running side by side apart, so they don't
  // share a registry.
  home_ = std::filesystem::temp_directory_path() /
          ("ovra-color-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(home_);
  ASSERT_EQ(OpenRegistryStore(home_ / "registry.db"), ERROR_SUCCESS);
  driver_ = std::make_unique<sim::SimulatedDriver>(sim::DefaultMachineProfile());
  sim::SimulatedDriver* driver = driver_.get();
  // Each request makes a new component, but they all point at the one driver and so see the same
  // machine. The pointer is not owning: driver_ must outlive these objects.
  RegisterClass(CLSID_DriverInterface, [driver](IUnknown*, REFIID iid, void** out) {
    return MakeComObject<SimulatedComponent>(driver)->QueryInterface(iid, out);
  });
  RegisterClass(CLSID_DIAccessor, &CreateComInstance<CDIAccessor>);
  RegisterClass(CLSID_Internal, &CreateComInstance<CInternal>);
  RegisterClass(CLSID_QVLRegistry, &CreateComInstance<CQVLRegistry>);
  // The first request creates the provider and later ones query that same object, so everything in
  // a test shares one provider. The outer object counts only for that first creation.
  RegisterClass(CLSID_InstanceProvider, [this](IUnknown* outer, REFIID iid, void** out) {
    if (!provider_) {
      HRESULT hr = CreateComInstance<CInstanceProvider>(outer, IUnknown::kIid, provider_.PutVoid());
      if (FAILED(hr)) return hr;
    }
    return provider_->QueryInterface(iid, out);
  });
  for (const ClassCreatorRow& row : ColorClassCreators()) RegisterClass(row.clsid, row.create);
}

void ColorTest::TearDown() {
  // The order matters: the provider and the class objects go first, then the store is closed, and
  // only then is the directory holding its file deleted.
  provider_ = nullptr;
  classes_.RevokeAll();
  CloseRegistryStore();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

std::vector<sim::JournalEntry> ColorTest::Calls(ULONG operation, kit::CallKind kind) const {
  std::vector<sim::JournalEntry> calls;
  for (const auto& entry : driver_->journal().Entries())
    if (entry.operation == operation && entry.call == kind) calls.push_back(entry);
  return calls;
}

std::vector<ULONG> ColorTest::Sequence(std::initializer_list<ULONG> operations) const {
  std::vector<ULONG> sequence;
  // Matches every call kind, so a read and a write of one operation both appear, and repeats are
  // kept.
  for (const auto& entry : driver_->journal().Entries())
    if (std::find(operations.begin(), operations.end(), entry.operation) != operations.end())
      sequence.push_back(entry.operation);
  return sequence;
}

void ColorTest::Fail(ULONG operation, kit::CallKind kind, HRESULT result, BYTE status,
                     std::optional<unsigned> times) {
  sim::FaultRule rule;
  rule.operation = operation;
  rule.call = kind;
  rule.result = result;
  rule.status = status;
  rule.times = times;
  driver_->faults().Add(rule);
}

ColorCurvesRecord ColorTest::StoredColor(ULONG display_id) const {
  ColorCurvesRecord record{};
  const sim::Machine machine = driver_->Snapshot();
  const auto it = machine.data_settings.find({kDataSettingSelectorColor, ColorExName(display_id)});
  // A missing record and one of the wrong size both come back as zeros, so a caller can't tell
  // them from a stored zero record.
  if (it != machine.data_settings.end() && it->second.size() == sizeof record)
    std::memcpy(&record, it->second.data(), sizeof record);
  return record;
}

void ColorTest::StoreColor(ULONG display_id, const ColorCurvesRecord& record) {
  driver_->ChangeMachine([&](sim::Machine& machine) {
    const auto bytes = AsBytes(record);
    machine.data_settings[{kDataSettingSelectorColor, ColorExName(display_id)}] =
        std::vector<BYTE>(bytes.begin(), bytes.end());
  });
}

void ColorTest::ForgetStoredColor(ULONG display_id) {
  driver_->ChangeMachine([&](sim::Machine& machine) {
    machine.data_settings.erase({kDataSettingSelectorColor, ColorExName(display_id)});
  });
}

sim::Display ColorTest::DisplayState(ULONG display_id) const {
  const sim::Machine machine = driver_->Snapshot();
  const sim::Display* display = machine.FindDisplay(display_id);
  EXPECT_NE(display, nullptr);
  // The pointer leads into the local snapshot, so the display is returned as a copy. An unknown id
  // fails the test but still yields an empty display.
  return display ? *display : sim::Display{};
}

void ColorTest::SetDriverSetting(ULONG selector, std::u16string name, ULONG value) {
  driver_->ChangeMachine([&](sim::Machine& machine) {
    machine.driver_settings[{selector, name}] = value;
  });
}

void ColorTest::SetDesktopDefault(std::string_view name, DWORD value) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDesktopGammaDefaultKey), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(name, value), ERROR_SUCCESS);
}

void ColorTest::SetDesktopDefault(std::string_view name, std::string_view text) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDesktopGammaDefaultKey), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(name, text), ERROR_SUCCESS);
}

void ColorTest::ClearDesktopDefault(std::string_view name) {
  RegistryKey key;
  // Opens rather than creates: without the key there is no value to clear.
  if (key.Open(HKEY_LOCAL_MACHINE, kDesktopGammaDefaultKey, KEY_ALL_ACCESS) == ERROR_SUCCESS)
    key.DeleteValue(name);
}

}  // namespace ovra::testing
