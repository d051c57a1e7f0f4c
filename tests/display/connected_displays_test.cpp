// The connected-display snapshot: stored fields, and model and serial number
// read from the display's EDID block 0.
#include "display/connected_displays.h"

#include <gtest/gtest.h>

#include "com/bstr.h"
#include "display/edid_descriptors.h"
#include "display_fakes.h"
#include "edid_blocks.h"

namespace ovra::testing {
namespace {

class ConnectedDisplaysTest : public DisplayObjectTest {
 protected:
  void SetUp() override {
    DisplayObjectTest::SetUp();
    entry_ = Create<IConnectedDisplays>(ClassIdOf("ConnectedDisplays"));
    ASSERT_TRUE(entry_);
    entry_->put_DisplayID(kId);
    // The display has to be listed as connected, or the string getters return null without reading
    // an EDID.
    accessor_->connected_ids = {kId};
  }
  static constexpr ULONG kId = 0x30200;

  // Reads a string property; `has_string` tells a null BSTR from an empty one.
  std::u16string Read(HRESULT (IConnectedDisplays::*getter)(BSTR*), bool* has_string) {
    // A pointer that is neither null nor valid. A getter that fails to write its result is caught,
    // instead of passing for one that returned null.
    BSTR raw = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ((entry_.Get()->*getter)(&raw), S_OK);
    // Attach takes over the string, so it is released here. A null BSTR and an empty one both give
    // an empty view, which is why the difference is reported separately.
    Bstr text = Bstr::Attach(raw);
    *has_string = text.Get() != nullptr;
    return std::u16string(text.View());
  }

  ComPtr<IConnectedDisplays> entry_;
};

TEST_F(ConnectedDisplaysTest, FieldsStartEmptyAndKeepWhatIsPut) {
  // A new object, because the fixture has already put an ID into entry_. The locals start with
  // values other than the expected ones, so the getters must write them.
  auto fresh = Create<IConnectedDisplays>(ClassIdOf("ConnectedDisplays"));
  ULONG id = 1;
  OVRA_DISPLAYTYPE type = OVRA_DISPLAYTYPE_HDMI;
  OVRA_DISPLAY_STATUS status = ACTIVE;
  fresh->get_DisplayID(&id);
  fresh->get_DisplayType(&type);
  fresh->get_Status(&status);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(type, INVALID_TYPE);
  EXPECT_EQ(status, NOT_ACTIVE);

  // Stored without validation.
  fresh->put_DisplayID(0xFFFFFFFF);
  fresh->put_DisplayType(static_cast<OVRA_DISPLAYTYPE>(77));
  fresh->put_Status(ACTIVE);
  fresh->get_DisplayID(&id);
  fresh->get_DisplayType(&type);
  fresh->get_Status(&status);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_EQ(type, 77);
  EXPECT_EQ(status, ACTIVE);
}

TEST_F(ConnectedDisplaysTest, ModelAndSerialComeFromBlockZero) {
  EdidBlockBuilder edid;
  edid.DetailedTiming(0);
  // Both texts fill 13 characters but are treated differently. The model is cut at the line feed:
  // "ABC". The serial number loses only the line feed and keeps the eight blanks after it.
  edid.Descriptor(1, kEdidSerialNumberTag, "X7K2\n        ");
  edid.Descriptor(2, kEdidProductNameTag, "ABC\n         ");
  accessor_->edid_blocks[kId] = edid.bytes;
  bool has_string = false;
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplayModel, &has_string), u"ABC");
  EXPECT_TRUE(has_string);
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplaySerialNumber, &has_string), u"X7K2        ");
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplayModel, &has_string), u"ABC");
  // One read for both and for every later get, until the entry names another display.
  EXPECT_EQ(accessor_->CallsOf("GetEdidBlock"), 1);

  constexpr ULONG kOther = 0x30300;
  EdidBlockBuilder other;
  other.Descriptor(1, kEdidProductNameTag, "XYZ\n");
  accessor_->edid_blocks[kOther] = other.bytes;
  accessor_->connected_ids = {kId, kOther};
  // Naming another display drops the block read for the first one; the call count goes from 1 to
  // 2.
  entry_->put_DisplayID(kOther);
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplayModel, &has_string), u"XYZ");
  EXPECT_EQ(accessor_->CallsOf("GetEdidBlock"), 2);
}

// The first descriptor slot is not searched for the serial number. The EDID itself was readable,
// so the answer is an empty string and not null.
TEST_F(ConnectedDisplaysTest, SerialOnlyInTheFirstDescriptorIsEmptyNotMissing) {
  EdidBlockBuilder edid;
  edid.Descriptor(0, kEdidSerialNumberTag, "SN12345\n");
  accessor_->edid_blocks[kId] = edid.bytes;
  bool has_string = false;
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplaySerialNumber, &has_string), u"");
  EXPECT_TRUE(has_string);
}

TEST_F(ConnectedDisplaysTest, NoStringWhenTheDisplayIsGoneOrTheEdidUnreadable) {
  EdidBlockBuilder edid;
  edid.Descriptor(1, kEdidProductNameTag, "ABC\n");
  accessor_->edid_blocks[kId] = edid.bytes;
  bool has_string = true;

  accessor_->connected_ids = {0x30300};
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplayModel, &has_string), u"");
  EXPECT_FALSE(has_string);
  // The connection is checked before the EDID is read, so a display that is gone costs no read
  // even though its block is available.
  EXPECT_EQ(accessor_->CallsOf("GetEdidBlock"), 0);

  accessor_->connected_ids = {kId};
  accessor_->edid_result = E_FAIL;
  Read(&IConnectedDisplays::get_DisplaySerialNumber, &has_string);
  EXPECT_FALSE(has_string);
  // A failed read is not kept: the next get reads again.
  accessor_->edid_result = S_OK;
  EXPECT_EQ(Read(&IConnectedDisplays::get_DisplayModel, &has_string), u"ABC");
  EXPECT_TRUE(has_string);

  RemoveServices();
  BSTR model = nullptr;
  // Called directly, because the Read helper expects S_OK.
  EXPECT_EQ(entry_->get_DisplayModel(&model), E_POINTER);
  EXPECT_EQ(model, nullptr);
}

TEST_F(ConnectedDisplaysTest, StringsAreReachableByName) {
  EdidBlockBuilder edid;
  // Slot 3 is the last of the four descriptors, so this also shows that the search goes to the
  // end.
  edid.Descriptor(3, kEdidProductNameTag, "Panel\n");
  accessor_->edid_blocks[kId] = edid.bytes;
  // GetIDsOfNames takes pointers to writable strings, which a literal would not give.
  std::u16string name = u"DisplayModel";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = 0;
  ASSERT_EQ(entry_->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid), S_OK);
  EXPECT_EQ(dispid, 4);
  DISPPARAMS none;
  Variant result;
  ASSERT_EQ(entry_->Invoke(dispid, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Get(), nullptr,
                           nullptr),
            S_OK);
  // Must be an ASSERT: bstrVal shares its storage with the other variant values and means nothing
  // under another type.
  ASSERT_EQ(result->vt, VT_BSTR);
  EXPECT_EQ(Utf8FromBstr(result->bstrVal), "Panel");
}

}  // namespace
}  // namespace ovra::testing
