// The creators of the class table, one slot per row of the class list.
#include "server/class_table.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace ovra {
namespace {

// Holds each class's creator in an atomic pointer at the same index as its row in kClassList, so
// finding a class means walking the list to its slot. Since every access is one atomic store or
// load, a creator can be replaced while another thread looks it up.
std::array<std::atomic<ClassCreatorFunction>, kClassList.size()> g_creators{};

std::atomic<ClassCreatorFunction>* Slot(REFCLSID clsid) {
  for (std::size_t i = 0; i < kClassList.size(); ++i) {
    if (kClassList[i].clsid == clsid) return &g_creators[i];
  }
  return nullptr;
}

}  // namespace

std::span<const ClassInfo> ServerClasses() { return kClassList; }

HRESULT RegisterClassCreator(REFCLSID clsid, ClassCreatorFunction creator) {
  std::atomic<ClassCreatorFunction>* slot = Slot(clsid);
  if (slot == nullptr || creator == nullptr) return E_INVALIDARG;
  slot->store(creator);
  return S_OK;
}

void UnregisterClassCreator(REFCLSID clsid) {
  if (std::atomic<ClassCreatorFunction>* slot = Slot(clsid)) slot->store(nullptr);
}

ClassCreatorFunction FindClassCreator(REFCLSID clsid) {
  std::atomic<ClassCreatorFunction>* slot = Slot(clsid);
  // Null stands both for a class outside the table and for a class without a creator.
  return slot == nullptr ? nullptr : slot->load();
}

}  // namespace ovra
