// Type library lookups and the ITypeInfo handle on an interface description.
#include "com/typeinfo.h"

#include <algorithm>
#include <mutex>

#include "com/object.h"
#include "com/variant.h"

namespace ovra {
namespace {

// Keeps the process-wide list of type libraries and answers lookups over it by GUID or by name.
// RegisterTypeLibrary fills the list, and the free Find functions walk it in registration order
// and hand each library to its own member lookups, so the first match wins and no match gives
// null. The list holds plain pointers, so a library must outlive its use here. CreateTypeInfo
// wraps one interface description in a COM object, and FormatType and MemberKindName turn
// descriptions into text.
struct LibraryTable {
  std::mutex mutex;
  std::vector<const TypeLibrary*> libraries;
};

// The function-local static is built on the first call, so a library can be registered even during
// static initialisation of another source file.
LibraryTable& Libraries() {
  static LibraryTable table;
  return table;
}

class TypeInfoObject : public ComObject<TypeInfoObject, ITypeInfo> {
 public:
  static constexpr bool kLocksServer = false;
  explicit TypeInfoObject(const InterfaceDescription* description) : description_(description) {}
  const InterfaceDescription* Describe() override { return description_; }

 private:
  // Borrowed, not owned: the description must outlive every reference to this object.
  const InterfaceDescription* description_;
};

// Linear search that returns the first match. Each item is dereferenced unchecked, so the list
// must hold no null pointers.
template <class T, class Match>
const T* FindIn(const std::vector<const T*>& items, Match match) {
  for (const T* item : items) {
    if (match(*item)) return item;
  }
  return nullptr;
}

std::string_view ScalarTypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
      // VT_EMPTY is the default of TypeDescription, so a type that was never set reads as "void".
      return "void";
    case VT_I1:
      return "char";
    case VT_UI1:
      return "unsigned char";
    case VT_I2:
      return "short";
    case VT_UI2:
      return "unsigned short";
    case VT_I4:
      return "long";
    case VT_UI4:
      return "unsigned long";
    case VT_INT:
      return "int";
    case VT_UINT:
      return "unsigned int";
    case VT_I8:
      return "int64";
    case VT_UI8:
      return "uint64";
    case VT_R4:
      return "float";
    case VT_R8:
      return "double";
    case VT_BOOL:
      return "VARIANT_BOOL";
    case VT_BSTR:
      return "BSTR";
    case VT_DISPATCH:
      return "IDispatch*";
    case VT_UNKNOWN:
      return "IUnknown*";
    case VT_VARIANT:
      return "VARIANT";
    case VT_ERROR:
      return "SCODE";
    case VT_HRESULT:
      return "HRESULT";
    default:
      // Also reached by VT_USERDEFINED and VT_RECORD, which have no name of their own; FormatType
      // comes here with them only when type_name is empty.
      return "?";
  }
}

}  // namespace

const InterfaceDescription* TypeLibrary::FindInterface(std::string_view wanted) const {
  return FindIn(interfaces, [&](const auto& i) { return NamesEqual(i.name, wanted); });
}
const InterfaceDescription* TypeLibrary::FindInterface(REFIID iid) const {
  return FindIn(interfaces, [&](const auto& i) { return i.iid == iid; });
}
const EnumDescription* TypeLibrary::FindEnum(std::string_view wanted) const {
  return FindIn(enums, [&](const auto& e) { return NamesEqual(e.name, wanted); });
}
const RecordDescription* TypeLibrary::FindRecord(std::string_view wanted) const {
  return FindIn(records, [&](const auto& r) { return NamesEqual(r.name, wanted); });
}
const RecordDescription* TypeLibrary::FindRecord(REFGUID guid) const {
  return FindIn(records, [&](const auto& r) { return r.guid == guid; });
}
// Classes are stored by value, so the result points into the vector and is valid only until that
// vector changes.
const ClassDescription* TypeLibrary::FindClass(std::string_view wanted) const {
  for (const auto& c : classes) {
    if (NamesEqual(c.name, wanted)) return &c;
  }
  return nullptr;
}
const EnumMember* TypeLibrary::FindEnumMember(std::string_view member_name) const {
  for (const EnumDescription* e : enums) {
    for (const EnumMember& m : e->members) {
      // Exact comparison, unlike the NamesEqual lookups above. If two enumerations share a member
      // name, the one listed first wins.
      if (m.name == member_name) return &m;
    }
  }
  return nullptr;
}

void RegisterTypeLibrary(const TypeLibrary* library) {
  auto& table = Libraries();
  std::lock_guard lock(table.mutex);
  // Duplicates are recognised by address, not by LIBID. The search and the insertion share one
  // lock, so two threads registering the same library cannot both add it.
  if (std::find(table.libraries.begin(), table.libraries.end(), library) == table.libraries.end()) {
    table.libraries.push_back(library);
  }
}

const TypeLibrary* FindTypeLibrary(REFGUID libid) {
  auto& table = Libraries();
  std::lock_guard lock(table.mutex);
  return FindIn(table.libraries, [&](const TypeLibrary& l) { return l.libid == libid; });
}

std::span<const TypeLibrary* const> RegisteredTypeLibraries() {
  auto& table = Libraries();
  std::lock_guard lock(table.mutex);
  return table.libraries;
}

const InterfaceDescription* FindInterfaceDescription(REFIID iid) {
  for (const TypeLibrary* library : RegisteredTypeLibraries()) {
    if (auto* found = library->FindInterface(iid)) return found;
  }
  return nullptr;
}

const RecordDescription* FindRecordDescription(REFGUID guid) {
  for (const TypeLibrary* library : RegisteredTypeLibraries()) {
    if (auto* found = library->FindRecord(guid)) return found;
  }
  return nullptr;
}

const RecordDescription* FindRecordDescription(std::string_view name) {
  for (const TypeLibrary* library : RegisteredTypeLibraries()) {
    if (auto* found = library->FindRecord(name)) return found;
  }
  return nullptr;
}

// On success the caller receives the object's reference and must release it; on failure *info is
// not written.
HRESULT CreateTypeInfo(const InterfaceDescription& description, ITypeInfo** info) {
  if (!info) return E_POINTER;
  auto object = MakeComObject<TypeInfoObject>(&description);
  if (!object) return E_OUTOFMEMORY;
  *info = object.Detach();
  return S_OK;
}

std::string_view MemberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::kMethod:
      return "method";
    case MemberKind::kPropertyGet:
      return "propget";
    case MemberKind::kPropertyPut:
      return "propput";
    case MemberKind::kPropertyPutRef:
      return "propputref";
  }
  return "?";
}

std::string FormatType(const TypeDescription& type) {
  // Strips the flags so that the element is named first and the array is wrapped around it at the
  // end. VT_ARRAY | VT_UI1 gives base VT_UI1, "unsigned char", then "SAFEARRAY(unsigned char)".
  VARTYPE base = type.vt & VT_TYPEMASK;
  std::string element;
  if (!type.type_name.empty() && (base == VT_USERDEFINED || base == VT_RECORD)) {
    element = std::string(type.type_name);
  } else if (!type.type_name.empty() && (base == VT_DISPATCH || base == VT_UNKNOWN)) {
    // The star is added because type_name holds the bare interface name: "IDisplay" becomes
    // "IDisplay*". Without a name, VT_DISPATCH falls through to "IDispatch*".
    element = std::string(type.type_name) + "*";
  } else if (!type.type_name.empty()) {
    // A number that holds an enumeration's codes (an Error mask) names it.
    element = std::string(ScalarTypeName(base)) + " (" + std::string(type.type_name) + ")";
  } else {
    element = std::string(ScalarTypeName(base));
  }
  if (type.vt & VT_ARRAY) return "SAFEARRAY(" + element + ")";
  return element;
}

}  // namespace ovra
