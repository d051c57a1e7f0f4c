// The settings registry service: plain registry values, named driver
// settings, the settings key search and the desktop color defaults.
#include "api/internal/qvl_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "api/internal/di_accessor.h"
#include "com/bstr.h"
#include "platform/devices.h"
#include "platform/registry.h"
#include "service_fakes.h"
#include "services/desktop_color_defaults.h"
#include "services/service_classes.h"
#include "services/settings_key.h"

namespace ovra::testing {
namespace {

// Exercises the settings registry service on three levels: plain registry values, named settings
// that travel to the driver in calls 121 and 120, and desktop color defaults. The plain value
// tests look behind the service with RegistryKey on the same store, and the driver tests inspect
// the record the fake driver last received. DesktopDefaultsTest adds devices to the store, because
// the device tree decides which key the defaults come from. This constant is the numeric form of
// HKEY_LOCAL_MACHINE, which the service takes as a plain number.
constexpr ULONG kLocalMachine = 0x80000002;

class QVLRegistryTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    RegisterDriver();
    RegisterServices();
    ASSERT_EQ(CreateComInstance<CQVLRegistry>(nullptr, IQVLRegistry::kIid, registry_.PutVoid()),
              S_OK);
  }
  void TearDown() override {
    registry_.Reset();
    ServicesTest::TearDown();
  }

  // Primes call 121 for reads and writes alike. A read gets the value filled in even when the
  // result is a failure, which lets a test tell whether the service looks at the value or at the
  // result first.
  void AnswerSetting(ULONG value, HRESULT result = S_OK) {
    DriverSettingRecord reply{};
    reply.value = value;
    // Captured by copy, because the handler runs after this function has returned.
    driver_->Answer(121, [reply, result](CallKind kind, std::span<BYTE> record) {
      if (kind == CallKind::kRead) {
        // Keep the request's selector and name; fill in the value.
        DriverSettingRecord filled = *RecordFromBytes<DriverSettingRecord>(record);
        filled.value = reply.value.Get();
        RecordToBytes(filled, record);
      }
      return result;
    });
  }

  ComPtr<IQVLRegistry> registry_;
};

// --- plain registry values --------------------------------------------------------

TEST_F(QVLRegistryTest, DwordValuesRoundTripAndCreateTheKey) {
  Bstr sub_key("Software\\Test\\Values");
  Bstr name("Level");
  // The key does not exist yet in the fresh store, so the write has to create it.
  ASSERT_EQ(registry_->WriteDwordValue(kLocalMachine, sub_key.Get(), name.Get(), 0xCAFEBABE), S_OK);
  DWORD value = 0;
  ASSERT_EQ(registry_->ReadDwordValue(kLocalMachine, sub_key.Get(), name.Get(), &value), S_OK);
  EXPECT_EQ(value, 0xCAFEBABEu);
  // A negative LONG keeps its bit pattern: -2 is read back as 0xFFFFFFFE.
  ASSERT_EQ(registry_->WriteLongValue(kLocalMachine, sub_key.Get(), name.Get(), -2), S_OK);
  ASSERT_EQ(registry_->ReadDwordValue(kLocalMachine, sub_key.Get(), name.Get(), &value), S_OK);
  EXPECT_EQ(value, 0xFFFFFFFEu);

  // Reads the store without the service, to see that the value is a REG_DWORD even after the LONG
  // write.
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Test\\Values"), ERROR_SUCCESS);
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(key.GetValue("Level", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
}

TEST_F(QVLRegistryTest, FloatValuesAreStoredAsSinglePrecisionDwords) {
  Bstr sub_key("Software\\Test");
  Bstr name("Gain");
  ASSERT_EQ(registry_->WriteFloatValue(kLocalMachine, sub_key.Get(), name.Get(), 2.2), S_OK);
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Test"), ERROR_SUCCESS);
  DWORD bits = 0;
  ASSERT_EQ(key.GetDword("Gain", &bits), ERROR_SUCCESS);
  // Compares bits, not numbers: the double is narrowed to a float and its four bytes are stored as
  // the DWORD.
  EXPECT_EQ(bits, std::bit_cast<DWORD>(2.2f));
  double value = 0;
  ASSERT_EQ(registry_->ReadFloatValue(kLocalMachine, sub_key.Get(), name.Get(), &value), S_OK);
  // The narrowing is not undone. The value read is the float nearest to 2.2, about 2.20000005, and
  // not the double 2.2.
  EXPECT_EQ(value, static_cast<double>(2.2f));
}

TEST_F(QVLRegistryTest, MissingKeysValuesAndRootsFail) {
  Bstr missing("Software\\Missing");
  Bstr name("Level");
  DWORD value = 5;
  double number = 5;
  EXPECT_EQ(registry_->ReadDwordValue(kLocalMachine, missing.Get(), name.Get(), &value), E_FAIL);
  EXPECT_EQ(registry_->ReadFloatValue(kLocalMachine, missing.Get(), name.Get(), &number), E_FAIL);
  EXPECT_EQ(value, 5u);
  Bstr existing("Software\\Test");
  ASSERT_EQ(registry_->WriteDwordValue(kLocalMachine, existing.Get(), Bstr("Other").Get(), 1),
            S_OK);
  EXPECT_EQ(registry_->ReadDwordValue(kLocalMachine, existing.Get(), name.Get(), &value), E_FAIL);
  EXPECT_EQ(registry_->WriteDwordValue(0x1234, existing.Get(), name.Get(), 1), E_FAIL);
  EXPECT_EQ(registry_->ReadDwordValue(0x1234, existing.Get(), name.Get(), &value), E_FAIL);
}

TEST_F(QVLRegistryTest, ValuesLongerThanFourBytesAreNotRead) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Test"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Text", "longer than four"), ERROR_SUCCESS);
  DWORD value = 5;
  EXPECT_EQ(registry_->ReadDwordValue(kLocalMachine, Bstr("Software\\Test").Get(),
                                      Bstr("Text").Get(), &value),
            E_FAIL);
  EXPECT_EQ(value, 5u);
}

// --- named driver settings -----------------------------------------------------------

TEST_F(QVLRegistryTest, FlagSettersSendTrueSignExtended) {
  driver_->AnswerResult(121, S_OK);
  ASSERT_EQ(registry_->SetEnabledDPP(VARIANT_TRUE), S_OK);
  DriverSettingRecord sent = driver_->LastSent<DriverSettingRecord>(121);
  EXPECT_EQ(driver_->Calls().back().kind, CallKind::kWrite);
  // VARIANT_TRUE is -1 in 16 bits; widening it with its sign gives 0xFFFFFFFF, where a plain
  // widening would give 0x0000FFFF.
  EXPECT_EQ(sent.value.Get(), 0xFFFFFFFFu);
  EXPECT_EQ(sent.selector.Get(), 8u);
  EXPECT_EQ(sent.name.Get(), u"EnabledDPP");
  ASSERT_EQ(registry_->SetAmbientKelvin(-6500), S_OK);
  sent = driver_->LastSent<DriverSettingRecord>(121);
  // Negative numbers are passed on by bit pattern and without a range check: -6500 is sent as
  // 0xFFFFE69C.
  EXPECT_EQ(sent.value.Get(), static_cast<ULONG>(-6500));
  EXPECT_EQ(sent.name.Get(), u"AmbientKelvin");
  ASSERT_EQ(registry_->SetSkinToneValue(3), S_OK);
  // The setting name is not always the method name without its prefix: SetSkinToneValue writes
  // "SkinTone".
  EXPECT_EQ(driver_->LastSent<DriverSettingRecord>(121).name.Get(), u"SkinTone");
}

TEST_F(QVLRegistryTest, FlagsReadAsOneOnlyForTheStoredValueOne) {
  for (auto [stored, expected] :
       {std::pair<ULONG, VARIANT_BOOL>{1, 1}, {0xFFFFFFFF, 0}, {0, 0}, {2, 0}}) {
    AnswerSetting(stored);
    VARIANT_BOOL flag = 9;
    ASSERT_EQ(registry_->GetEnabledDPP(&flag), S_OK);
    EXPECT_EQ(flag, expected) << stored;
  }
}

TEST_F(QVLRegistryTest, SettingReadsUseTheirSelectorAndName) {
  struct Row {
    const char* method;
    std::function<HRESULT(IQVLRegistry*)> call;
    ULONG selector;
    const char16_t* name;
  };
  LONG number = 0;
  VARIANT_BOOL flag = 0;
  const Row rows[] = {
      {"GetSupportedDPP", [&](IQVLRegistry* r) { return r->GetSupportedDPP(&flag); }, 8,
       u"SupportedDPP"},
      {"GetEnabledManualMode", [&](IQVLRegistry* r) { return r->GetEnabledManualMode(&flag); }, 8,
       u"EnabledManualMode"},
      {"GetAmbientLux", [&](IQVLRegistry* r) { return r->GetAmbientLux(&number); }, 8,
       u"AmbientLux"},
      {"GetBrightness", [&](IQVLRegistry* r) { return r->GetBrightness(&number); }, 8,
       u"Brightness"},
      {"GetSkinTone", [&](IQVLRegistry* r) { return r->GetSkinTone(&number); }, 8, u"SkinTone"},
      {"GetSupportedCustomLUT", [&](IQVLRegistry* r) { return r->GetSupportedCustomLUT(&flag); }, 8,
       u"SupportedCustomLUT"},
      {"GetCustomLUTDepth", [&](IQVLRegistry* r) { return r->GetCustomLUTDepth(&number); }, 8,
       u"CustomLUTDepth"},
      {"GetCustomLUTVersion", [&](IQVLRegistry* r) { return r->GetCustomLUTVersion(&number); }, 8,
       u"CustomLUTVersion"},
      {"GetNumGammaBits", [&](IQVLRegistry* r) { return r->GetNumGammaBits(&number); }, 5,
       u"NumGammaBits"},
  };
  AnswerSetting(1);
  for (const Row& row : rows) {
    ASSERT_EQ(row.call(registry_.Get()), S_OK) << row.method;
    const DriverSettingRecord sent = driver_->LastSent<DriverSettingRecord>(121);
    EXPECT_EQ(driver_->Calls().back().kind, CallKind::kRead) << row.method;
    EXPECT_EQ(sent.selector.Get(), row.selector) << row.method;
    EXPECT_EQ(sent.name.Get(), std::u16string(row.name)) << row.method;
  }
}

TEST_F(QVLRegistryTest, ReadsTakeTheValueWhateverTheResultExceptTheLutDepth) {
  // The driver fills in 42 and still fails, which separates getters that pass the value on from
  // those that look at the result.
  AnswerSetting(42, E_FAIL);
  LONG kelvin = 0;
  EXPECT_EQ(registry_->GetAmbientKelvin(&kelvin), E_FAIL);
  EXPECT_EQ(kelvin, 42);
  LONG depth = 0;
  EXPECT_EQ(registry_->GetCustomLUTDepth(&depth), E_FAIL);
  // The depth getter drops the 42 after a failure and gives its fallback of 17, while still
  // returning the failure.
  EXPECT_EQ(depth, 17);
  AnswerSetting(33);
  EXPECT_EQ(registry_->GetCustomLUTDepth(&depth), S_OK);
  EXPECT_EQ(depth, 33);
}

TEST_F(QVLRegistryTest, ColorExGoesThroughTheDataSettings) {
  DataSettingRecord reply{};
  // One marked byte is enough to see whether the reply's data reached the caller's record.
  reply.data.bytes[0] = 0x44;
  driver_->AnswerWith(120, reply);
  ColorCurvesRecord color{};
  ASSERT_EQ(registry_->GetColorEx(4097, &color), S_OK);
  DataSettingRecord sent = driver_->LastSent<DataSettingRecord>(120);
  // The number is written in decimal in front of the setting name, so each number has a setting of
  // its own: 4097 gives "4097ColorEx".
  EXPECT_EQ(sent.name.Get(), u"4097ColorEx");
  EXPECT_EQ(sent.selector.Get(), 9u);
  EXPECT_EQ(sent.data_length.Get(), 96u);
  EXPECT_EQ(AsBytes(color)[0], 0x44);

  // The reply still carries the marked byte, but a failed read must not copy it. This differs from
  // the named settings, which take the value even on failure.
  driver_->AnswerWith(120, reply, E_FAIL);
  ColorCurvesRecord untouched{};
  EXPECT_EQ(registry_->GetColorEx(4097, &untouched), E_FAIL);
  EXPECT_EQ(AsBytes(untouched)[0], 0);

  driver_->AnswerResult(120, S_OK);
  // The record still holds the data read earlier. Changing one field and comparing all bytes shows
  // that the record is sent whole.
  color.contrast.blue = 77;
  ASSERT_EQ(registry_->SetColorEx(4097, &color), S_OK);
  sent = driver_->LastSent<DataSettingRecord>(120);
  EXPECT_EQ(driver_->Calls().back().kind, CallKind::kWrite);
  EXPECT_EQ(std::memcmp(sent.data.bytes, &color, sizeof(color)), 0);
}

TEST_F(QVLRegistryTest, WithoutAnAccessorSettingsFailWithEPointer) {
  accessor_registration_->Factory().failures = 100;
  LONG value = 5;
  EXPECT_EQ(registry_->GetAmbientLux(&value), E_POINTER);
  // No driver call took place, so there was no value to take and the output keeps its 5.
  EXPECT_EQ(value, 5);
  EXPECT_EQ(registry_->GetCustomLUTDepth(&value), E_POINTER);
  EXPECT_EQ(registry_->SetBrightness(1), E_POINTER);
  ColorCurvesRecord color{};
  EXPECT_EQ(registry_->GetColorEx(1, &color), E_POINTER);
}

// --- settings key and desktop defaults ----------------------------------------------

class DesktopDefaultsTest : public QVLRegistryTest {
 protected:
  // A device of `class_guid`; `inst` written into its driver key when given.
  void AddDevice(std::string id, GUID class_guid, std::string parent, std::optional<DWORD> inst) {
    // The parent is given by its instance ID, with an empty string for none. The service finds the
    // settings key through that parent, so it matters more here than the class name.
    DeviceDescription description;
    description.instance_id = std::move(id);
    description.parent_id = std::move(parent);
    description.class_guid = class_guid;
    description.class_name = "Test";
    RegistryKey driver_key;
    ASSERT_EQ(WriteDevice(description, &driver_key), ERROR_SUCCESS);
    // "Inst" in the driver key is what marks a device. A missing value and a stored 0 are separate
    // cases, and both leave the device unmarked.
    if (inst) {
      ASSERT_EQ(driver_key.SetDword("Inst", *inst), ERROR_SUCCESS);
    }
  }
  // The hardware key is not the driver key: the mark goes into the driver key, the color defaults
  // are read from this one.
  RegistryKey HardwareKeyOf(std::string_view id) {
    DeviceInfo device;
    EXPECT_EQ(FindDevice(id, &device), ERROR_SUCCESS);
    RegistryKey key;
    EXPECT_EQ(OpenDeviceHardwareKey(device, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    return key;
  }
  RegistryKey FallbackKey() {
    RegistryKey key;
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDesktopGammaDefaultKey), ERROR_SUCCESS);
    return key;
  }
  LONG Hue() {
    // Starts at -1, so a hue of 0 is known to have been written by the service.
    LONG hue = -1;
    EXPECT_EQ(registry_->GetHueDefault(&hue), S_OK);
    return hue;
  }
};

TEST_F(DesktopDefaultsTest, TheSimulatedTreeLeadsToTheAdaptersHardwareKey) {
  ASSERT_EQ(WriteDefaultDeviceTree(), ERROR_SUCCESS);
  ASSERT_EQ(HardwareKeyOf(kSimulatedAdapterInstanceId).SetDword("HueDefault", 120), ERROR_SUCCESS);
  EXPECT_EQ(Hue(), 120);
}

TEST_F(DesktopDefaultsTest, AMarkedAdapterSelectsTheAdapterClass) {
  AddDevice("PCI\\BRIDGE\\0000", kSoftwareComponentClass, "", std::nullopt);
  // A marked display adapter makes the search use the adapter class. The defaults then come from
  // the hardware key of its parent, the bridge, and not from its own.
  AddDevice("PCI\\VGA\\0000", kDisplayAdapterClass, "PCI\\BRIDGE\\0000", 1);
  // A marked software component whose parent would give another key.
  AddDevice("ROOT\\OTHER\\0000", kSoftwareComponentClass, "", std::nullopt);
  AddDevice("SWD\\SETTINGS\\0000", kSoftwareComponentClass, "ROOT\\OTHER\\0000", 1);
  ASSERT_EQ(HardwareKeyOf("PCI\\BRIDGE\\0000").SetDword("HueDefault", 11), ERROR_SUCCESS);
  ASSERT_EQ(HardwareKeyOf("ROOT\\OTHER\\0000").SetDword("HueDefault", 22), ERROR_SUCCESS);
  // 11 is the bridge's value. Searching the software components would have led through ROOT\OTHER
  // to 22.
  EXPECT_EQ(Hue(), 11);
}

TEST_F(DesktopDefaultsTest, TheFirstMarkedDeviceOfTheClassIsPicked) {
  // Neither adapter is marked, one with 0 and one with no value at all, so the search falls to the
  // software components.
  AddDevice("ROOT\\DISPLAY\\0000", kDisplayAdapterClass, "", 0);
  AddDevice("ROOT\\PARENT\\0000", kDisplayAdapterClass, "", std::nullopt);
  AddDevice("SWD\\A\\0000", kSoftwareComponentClass, "ROOT\\DISPLAY\\0000", 0);
  // The component before this one has a mark of 0 and is passed over. A mark of 2 counts as well
  // as 1, so the parent of this device supplies the hue of 2.
  AddDevice("SWD\\B\\0000", kSoftwareComponentClass, "ROOT\\PARENT\\0000", 2);
  ASSERT_EQ(HardwareKeyOf("ROOT\\DISPLAY\\0000").SetDword("HueDefault", 1), ERROR_SUCCESS);
  ASSERT_EQ(HardwareKeyOf("ROOT\\PARENT\\0000").SetDword("HueDefault", 2), ERROR_SUCCESS);
  EXPECT_EQ(Hue(), 2);
}

TEST_F(DesktopDefaultsTest, WithoutAUsableDeviceTheFallbackKeyIsUsed) {
  ASSERT_EQ(FallbackKey().SetDword("HueDefault", 33), ERROR_SUCCESS);
  EXPECT_EQ(Hue(), 33) << "no devices at all";
  // A marked device without a parent.
  AddDevice("SWD\\ORPHAN\\0000", kSoftwareComponentClass, "", 1);
  // The orphan is marked and found, but it has no parent whose hardware key could be read, so the
  // fallback key is used again.
  EXPECT_EQ(Hue(), 33);
}

TEST_F(DesktopDefaultsTest, WithoutASettingsKeyHueAndSaturationAreZero) {
  LONG value = -1;
  // With neither a device nor the fallback key, the two DWORD defaults succeed with 0. The -1 set
  // before each call proves that the 0 was written.
  EXPECT_EQ(registry_->GetHueDefault(&value), S_OK);
  EXPECT_EQ(value, 0);
  value = -1;
  EXPECT_EQ(registry_->GetSaturationDefault(&value), S_OK);
  EXPECT_EQ(value, 0);
  value = -1;
  // The defaults stored as text have no such replacement value: they fail and leave the output at
  // -1.
  EXPECT_EQ(registry_->GetBrightnessDefault(&value), E_FAIL);
  EXPECT_EQ(registry_->GetContrastDefault(&value), E_FAIL);
  EXPECT_EQ(registry_->GetGammaDefault(&value), E_FAIL);
  EXPECT_EQ(value, -1);
}

TEST_F(DesktopDefaultsTest, DwordDefaults) {
  RegistryKey key = FallbackKey();
  for (auto [stored, expected] :
       {std::pair<DWORD, LONG>{361, 0}, {360, 360}, {0, 0}, {0xFFFFFFFF, 0}}) {
    ASSERT_EQ(key.SetDword("HueDefault", stored), ERROR_SUCCESS);
    EXPECT_EQ(Hue(), expected) << stored;
  }
  ASSERT_EQ(key.SetDword("SaturationDefault", 55), ERROR_SUCCESS);
  LONG saturation = 0;
  EXPECT_EQ(registry_->GetSaturationDefault(&saturation), S_OK);
  EXPECT_EQ(saturation, 55);
}

TEST_F(DesktopDefaultsTest, TextDefaults) {
  struct Row {
    const char* name;
    const char* text;  // null: value absent
    HRESULT result;
    LONG value;  // -999: unchanged
  };
  const Row rows[] = {
      {"BrightnessDefault", "45", S_OK, 45},      {"BrightnessDefault", nullptr, E_FAIL, -999},
      {"BrightnessDefault", "abc", E_FAIL, -999}, {"ContrastDefault", " -12x", S_OK, -12},
      {"GammaDefault", "2.2", S_OK, 220},         {"GammaDefault", "0.5", S_OK, 50},
      {"GammaDefault", "1.999", S_OK, 199},       {"GammaDefault", "-0.015", S_OK, -1},
      {"GammaDefault", "gamma", E_FAIL, -999},    {"GammaDefault", "", E_FAIL, -999},
      {"GammaDefault", "nan", E_FAIL, -999},      {"GammaDefault", "1e30", E_FAIL, -999},
  };
  for (const Row& row : rows) {
    RegistryKey key = FallbackKey();
    key.DeleteValue(row.name);
    if (row.text) {
      ASSERT_EQ(key.SetString(row.name, row.text), ERROR_SUCCESS);
    }
    LONG value = -999;
    const std::string_view name = row.name;
    HRESULT hr = name == "BrightnessDefault" ? registry_->GetBrightnessDefault(&value)
                 : name == "ContrastDefault" ? registry_->GetContrastDefault(&value)
                                             : registry_->GetGammaDefault(&value);
    EXPECT_EQ(hr, row.result) << row.name << " = " << (row.text ? row.text : "(absent)");
    EXPECT_EQ(value, row.value) << row.name << " = " << (row.text ? row.text : "(absent)");
  }
}

TEST_F(DesktopDefaultsTest, OverlongTextIsNotRead) {
  ASSERT_EQ(FallbackKey().SetString("BrightnessDefault", "4" + std::string(300, '0')),
            ERROR_SUCCESS);
  LONG value = -999;
  EXPECT_EQ(registry_->GetBrightnessDefault(&value), E_FAIL);
  EXPECT_EQ(value, -999);
}

TEST(DesktopDefaultParsing, IntegersAsScanfReadsThem) {
  struct Row {
    const char* text;
    std::optional<LONG> value;
  };
  for (const Row& row :
       {Row{"45", 45}, Row{"+7", 7}, Row{"  -3", -3}, Row{"12abc", 12}, Row{"", std::nullopt},
        Row{"x1", std::nullopt}, Row{"2147483647", 2147483647}, Row{"2147483648", std::nullopt},
        Row{"-2147483648", -2147483647 - 1}}) {
    EXPECT_EQ(ParseIntegerDefault(row.text), row.value) << row.text;
  }
}

}  // namespace
}  // namespace ovra::testing
