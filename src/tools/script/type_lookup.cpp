// Interface descriptions of objects and enumeration lookups.
#include "tools/script/type_lookup.h"

#include <cstdio>

#include "api/type_library.h"

namespace ovra::script {
namespace {

// Answers type questions for scripts in two ways: from the type information an object hands out,
// and by name across the registered type libraries. DescribeObject is the entry for live objects,
// and InterfaceNameOf builds on it. The lookups by name go through Libraries, which makes sure the
// SDK library is registered before the list is read, and return the first match in registration
// order. CodesOf and CodeNames turn an unsigned mask into the member names of its enumeration.
std::span<const TypeLibrary* const> Libraries() {
  (void)OvraSdkTypeLibrary();  // registers itself on first use
  return RegisteredTypeLibraries();
}

}  // namespace

const InterfaceDescription* DescribeObject(IDispatch* object, ComPtr<ITypeInfo>* holder) {
  if (!object) return nullptr;
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0) return nullptr;
  // The description belongs to this type information, so it goes into the caller's holder; a local
  // pointer would release it on return.
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, holder->Put())) || !*holder) {
    return nullptr;
  }
  const InterfaceDescription* description = (*holder)->Describe();
  if (!description) return nullptr;
  // The IID is tried before the name within each library. When no library knows either, the
  // memberless description is still returned, so callers can get a name from it but find no
  // members.
  if (description->members.empty()) {
    for (const TypeLibrary* library : Libraries()) {
      if (auto* found = library->FindInterface(description->iid)) return found;
      if (auto* found = library->FindInterface(description->name)) return found;
    }
  }
  return description;
}

const InterfaceDescription* FindLibraryInterface(std::string_view name) {
  for (const TypeLibrary* library : Libraries()) {
    if (auto* found = library->FindInterface(name)) return found;
  }
  return nullptr;
}

const EnumDescription* CodesOf(const TypeDescription& type) {
  if (type.vt != VT_UI4 || type.type_name.empty()) return nullptr;
  return FindEnumeration(type.type_name);
}

namespace {

// Members 1, 2 and 4 pass. Members 1, 2 and 3 do not, because 3 repeats bits already in seen. A
// member of value 0 never collides.
bool AreFlags(const EnumDescription& codes) {
  ULONG seen = 0;
  for (const EnumMember& member : codes.members) {
    const auto bits = static_cast<ULONG>(member.value);
    if (seen & bits) return false;
    seen |= bits;
  }
  return true;
}

}  // namespace

std::vector<std::string> CodeNames(const EnumDescription& codes, ULONG value) {
  std::vector<std::string> names;
  if (value == 0) return names;
  if (!AreFlags(codes)) {
    std::string_view name = EnumMemberName(codes, static_cast<LONG>(value));
    if (!name.empty()) names.emplace_back(name);
    return names;
  }
  // left holds the bits not yet named. With members A = 0x1 and B = 0x6, value 0xF gives A, then B
  // (which clears 0x2 and 0x4 together), then "0x8".
  ULONG left = value;
  for (ULONG bit = 1; bit != 0; bit <<= 1) {
    if (!(left & bit)) continue;
    const EnumMember* owner = nullptr;
    for (const EnumMember& member : codes.members) {
      if (static_cast<ULONG>(member.value) & bit) owner = &member;
    }
    const auto owned = owner ? static_cast<ULONG>(owner->value) : 0;
    // A member of several bits counts only when all of them are set in value; otherwise its set
    // bits are printed one by one in hexadecimal.
    if (owner && (value & owned) == owned) {
      names.emplace_back(owner->name);
      left &= ~owned;
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(bit));
      names.emplace_back(hex);
      left &= ~bit;
    }
  }
  return names;
}

std::string InterfaceNameOf(IDispatch* object) {
  ComPtr<ITypeInfo> holder;
  const InterfaceDescription* description = DescribeObject(object, &holder);
  if (!description || description->name.empty()) return "IDispatch";
  // Copied into a string because holder releases the type information when this function returns.
  return std::string(description->name);
}

const MemberDescription* FindMember(const InterfaceDescription& description, DISPID dispid,
                                    MemberKind kind) {
  for (const MemberDescription& member : description.members) {
    // The kind is part of the match since a property's get and put share one DISPID.
    if (member.dispid == dispid && member.kind == kind) return &member;
  }
  return nullptr;
}

const MemberDescription* FindReadMember(const InterfaceDescription& description, DISPID dispid) {
  if (auto* method = FindMember(description, dispid, MemberKind::kMethod)) return method;
  return FindMember(description, dispid, MemberKind::kPropertyGet);
}

const RecordDescription* FindRecordType(std::string_view name) {
  for (const TypeLibrary* library : Libraries()) {
    if (auto* found = library->FindRecord(name)) return found;
  }
  return nullptr;
}

const EnumDescription* FindEnumeration(std::string_view name) {
  for (const TypeLibrary* library : Libraries()) {
    if (auto* found = library->FindEnum(name)) return found;
  }
  return nullptr;
}

const EnumMember* FindEnumerationMember(std::string_view member_name,
                                        const EnumDescription** enumeration) {
  for (const TypeLibrary* library : Libraries()) {
    for (const EnumDescription* e : library->enums) {
      for (const EnumMember& m : e->members) {
        if (m.name == member_name) {
          if (enumeration) *enumeration = e;
          return &m;
        }
      }
    }
  }
  return nullptr;
}

std::string_view EnumMemberName(const EnumDescription& enumeration, LONG value) {
  for (const EnumMember& m : enumeration.members) {
    if (m.value == value) return m.name;
  }
  return {};
}

}  // namespace ovra::script
