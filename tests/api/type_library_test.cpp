// The type library as the pieces assemble it: every interface it describes has
// a dual facade whose every member slot is filled.
#include "api/type_library.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "com/dispatch_rows.h"
#include "com/object.h"

namespace ovra::testing {
namespace {

// A facade's target that is never called: building the facade is enough.
class CNeverCalled : public ComObject<CNeverCalled, IDispatch> {
 public:
  static constexpr bool kLocksServer = false;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

constexpr std::size_t kDispatchSlots = 7;  // IUnknown and IDispatch

// Members without an automation form have no row: their slots stay
// unimplemented and the rows after them sit further on. ICustomLUT's Buffer
// (get and put) is a raw pointer, which cannot cross the process boundary.
const std::map<std::string_view, std::set<std::size_t>> kVtableOnlySlots = {
    {"ICustomLUT", {12, 13}}};

TEST(TypeLibraryTest, EveryDescribedInterfaceHasACompleteFacade) {
  const TypeLibrary& library = OvraSdkTypeLibrary();
  ASSERT_FALSE(library.interfaces.empty());
  ComPtr<IDispatch> target = MakeComObject<CNeverCalled>();
  const void* unimplemented = reinterpret_cast<const void*>(&facade_detail::UnimplementedSlot);
  for (const InterfaceDescription* description : library.interfaces) {
    SCOPED_TRACE(description->name);
    DualFacadeFactory factory = FindDualFacade(description->iid);
    ASSERT_NE(factory, nullptr);
    ComPtr<IUnknown> facade;
    ASSERT_EQ(factory(target.Get(), facade.PutVoid()), S_OK);
    const void* const* slots = *reinterpret_cast<const void* const* const*>(facade.Get());
    const auto vtable_only = kVtableOnlySlots.find(description->name);
    // One vtable slot per member row: gets and puts are functions of their own.
    std::size_t slot = kDispatchSlots;
    for (std::size_t i = 0; i < description->members.size(); ++i, ++slot) {
      while (vtable_only != kVtableOnlySlots.end() && vtable_only->second.count(slot)) {
        EXPECT_EQ(slots[slot], unimplemented) << "slot " << slot;
        ++slot;
      }
      EXPECT_NE(slots[slot], unimplemented) << "slot " << slot;
    }
  }
}

TEST(TypeLibraryTest, NamesAreUniqueAcrossThePieces) {
  const TypeLibrary& library = OvraSdkTypeLibrary();
  std::set<std::string> interfaces, enums;
  for (const InterfaceDescription* d : library.interfaces) {
    EXPECT_TRUE(interfaces.insert(std::string(d->name)).second) << d->name;
  }
  for (const EnumDescription* e : library.enums) {
    EXPECT_TRUE(enums.insert(std::string(e->name)).second) << e->name;
  }
}

// Interfaces whose Error has no enumeration in the type library, and why.
const std::map<std::string_view, std::string_view> kErrorsWithoutEnumeration = {
    {"IDisplayColor", "always 0"},
    {"IDisplayConfiguration", "the server's own constants, not published"},
    {"IDataChannel", "the OR of its children's masks, each of another enumeration"},
    {"IVirtualDisplay", "a plain failure value"},
};

// Clients name an Error mask's values from the enumeration its description
// names; a new interface with an Error property must name one (ErrorGet) or be
// listed above.
TEST(TypeLibraryTest, EveryErrorPropertyNamesAnEnumerationOfTheLibrary) {
  const TypeLibrary& library = OvraSdkTypeLibrary();
  std::size_t named = 0;
  for (const InterfaceDescription* description : library.interfaces) {
    for (const MemberDescription& member : description->members) {
      if (member.name != "Error" || member.kind != MemberKind::kPropertyGet) continue;
      SCOPED_TRACE(description->name);
      ASSERT_EQ(member.params.size(), 1u);
      const TypeDescription& type = member.params[0].type;
      EXPECT_EQ(type.vt, VT_UI4);
      if (kErrorsWithoutEnumeration.count(description->name)) {
        EXPECT_EQ(type.type_name, "") << "listed as having no enumeration";
        continue;
      }
      ASSERT_FALSE(type.type_name.empty()) << "Error names no enumeration (ErrorGet and Codes)";
      const EnumDescription* codes = library.FindEnum(type.type_name);
      ASSERT_NE(codes, nullptr) << type.type_name << " is not an enumeration of the library";
      EXPECT_TRUE(type.type_name.ends_with("_ERROR_CODES")) << type.type_name;
      ++named;
    }
  }
  EXPECT_GT(named, 0u);
}

TEST(TypeLibraryTest, ErrorEnumerationsFollowTheObjects) {
  // A few whose names cannot be derived from the interface name.
  const TypeLibrary& library = OvraSdkTypeLibrary();
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"IDisplay", "DISPLAY_ERROR_CODES"},
      {"IPowerPlan", "POWER_PLAN_ERROR_CODES"},
      {"IPowerFeatures", "POWER_FEATURE_ERROR_CODES"},
      {"IPanelSelfRefresh", "PANELSELFREFRESH_ERROR_CODES"},
      {"IApplicationOptimalMode", "D3D_ERROR_CODES"},
      {"ISharpness", "VIDEO_QUALITY_ERROR_CODES"},
      {"ISkinToneEnhancement", "VIDEO_QUALITY_ERROR_CODES"},
      {"IColorCurves", "CURVES_ERROR_CODES"},
      {"IDisplayGammaLUT", "GAMMALUT_ERROR_CODES"},
      {"IHue", "HUE_ERROR_CODES"},
      {"ICustomMatrix", "CUSTOM_MATRIX_ERROR_CODES"},
      {"IColorCorrection", "DISPLAY_DPP_ERROR_CODES"},
      {"IGamutCompression", "VIDEO_GAMUT_ERROR_CODES"},
      {"IInputRange", "VIDEO_COLOR_ERROR_CODES"},
  };
  for (const auto& [interface_name, codes] : rows) {
    SCOPED_TRACE(interface_name);
    const InterfaceDescription* description = library.FindInterface(interface_name);
    ASSERT_NE(description, nullptr);
    std::string_view found;
    for (const MemberDescription& member : description->members) {
      if (member.name == "Error") found = member.params.at(0).type.type_name;
    }
    EXPECT_EQ(found, codes);
  }
}

}  // namespace
}  // namespace ovra::testing
