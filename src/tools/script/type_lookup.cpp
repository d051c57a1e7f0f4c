// Interface descriptions of objects and enumeration lookups.
#include "tools/script/type_lookup.h"

#include <cstdio>

#include "api/type_library.h"

namespace ovra::script {
namespace {

std::span<const TypeLibrary* const> Libraries() {
  (void)OvraSdkTypeLibrary();  // registers itself on first use
  return RegisteredTypeLibraries();
}

}  // namespace

const InterfaceDescription* DescribeObject(IDispatch* object, ComPtr<ITypeInfo>* holder) {
  if (!object) return nullptr;
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0) return nullptr;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, holder->Put())) || !*holder) {
    return nullptr;
  }
  const InterfaceDescription* description = (*holder)->Describe();
  if (!description) return nullptr;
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

const EnumDescription* ErrorBitsOf(const InterfaceDescription& description) {
  std::string_view stem = description.name;
  if (stem.size() > 1 && stem.front() == 'I') stem.remove_prefix(1);
  std::string name;
  for (char c : stem) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  name += "_ERROR_CODES";
  const EnumDescription* enumeration = FindEnumeration(name);
  if (!enumeration) return nullptr;
  for (const EnumMember& member : enumeration->members) {
    const auto value = static_cast<ULONG>(member.value);
    if (value != 0 && (value & (value - 1)) != 0) return nullptr;
  }
  return enumeration;
}

std::vector<std::string> BitNames(const EnumDescription& bits, ULONG value) {
  std::vector<std::string> names;
  for (ULONG bit = 1; bit != 0; bit <<= 1) {
    if (!(value & bit)) continue;
    std::string_view name = EnumMemberName(bits, static_cast<LONG>(bit));
    if (!name.empty()) {
      names.emplace_back(name);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(bit));
      names.emplace_back(hex);
    }
  }
  return names;
}

std::string InterfaceNameOf(IDispatch* object) {
  ComPtr<ITypeInfo> holder;
  const InterfaceDescription* description = DescribeObject(object, &holder);
  if (!description || description->name.empty()) return "IDispatch";
  return std::string(description->name);
}

const MemberDescription* FindMember(const InterfaceDescription& description, DISPID dispid,
                                    MemberKind kind) {
  for (const MemberDescription& member : description.members) {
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
