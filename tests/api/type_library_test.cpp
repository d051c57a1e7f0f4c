// The type library as the pieces assemble it: every interface it describes has
// a dual facade whose every member slot is filled.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "api/type_library.h"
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
const std::map<std::string_view, std::set<std::size_t>> kVtableOnlySlots = {{"ICustomLUT", {12, 13}}};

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

}  // namespace
}  // namespace ovra::testing
