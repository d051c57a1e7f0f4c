// Interface descriptions of objects and enumeration lookups.
#include "tools/script/type_lookup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "api/display_configuration.h"
#include "api/type_library.h"

namespace ovra::script {
namespace {

// Answers type questions for the script tools: which interface an object has, what a member or
// enumeration is called, and which known name a mistyped one resembles. Object lookups start from
// the object's own type information and turn to the registered libraries when that has no members.
// Searches by name walk the libraries in order and return the first match; Libraries() registers
// them before handing out the list, so those callers need no setup call. Lookups that return
// pointers point at existing descriptions, not at copies.
std::span<const TypeLibrary* const> Libraries() {
  RegisterTypeLibraries();
  return RegisteredTypeLibraries();
}

}  // namespace

void RegisterTypeLibraries() { (void)OvraSdkTypeLibrary(); }  // registers itself on first use

const InterfaceDescription* DescribeObject(IDispatch* object, ComPtr<ITypeInfo>* holder) {
  if (!object) return nullptr;
  RegisterTypeLibraries();  // a remote description's records and enumerations resolve there
  UINT count = 0;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0) return nullptr;
  if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, holder->Put())) || !*holder) {
    return nullptr;
  }
  const InterfaceDescription* description = (*holder)->Describe();
  if (!description) return nullptr;
  // Within one library the IID is tried before the name, but a name match in an earlier library
  // still wins over an IID match in a later one. If no library knows the interface, the memberless
  // description is returned, so callers at least get its name.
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

// True when no bit belongs to two members. Values 1, 2, 4 pass; 1, 2, 3 fail at 3, because bits 1
// and 2 are already in seen. A member of value 0 has no bits and never causes a failure.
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
  constexpr ULONG kNotConnectedBit = 0x2000;
  std::vector<std::string> names;
  if (value == 0) return names;
  // With plain codes 1, 2 and 3, a value of 3 could be the third code or the first two combined,
  // so only an exact match is named and no bits are taken apart.
  if (!AreFlags(codes)) {
    std::string_view name = EnumMemberName(codes, static_cast<LONG>(value));
    if (!name.empty()) names.emplace_back(name);
    return names;
  }
  ULONG left = value;
  // The shift pushes the bit out of the top of ULONG and leaves 0, which ends the loop after the
  // highest bit has been looked at.
  for (ULONG bit = 1; bit != 0; bit <<= 1) {
    if (!(left & bit)) continue;
    const EnumMember* owner = nullptr;
    for (const EnumMember& member : codes.members) {
      // AreFlags has shown that members share no bits, so at most one member can own this bit and
      // the scan order does not matter.
      if (static_cast<ULONG>(member.value) & bit) owner = &member;
    }
    const auto owned = owner ? static_cast<ULONG>(owner->value) : 0;
    // A member of several bits is named only when value has them all. For a member 0x6, value 0x6
    // names it once at bit 0x2 and clears both bits from left; value 0x2 alone falls through and
    // prints "0x2".
    if (owner && (value & owned) == owned) {
      names.emplace_back(owner->name);
      left &= ~owned;
    } else if (bit == kNotConnectedBit) {
      // The data channel's objects set it beyond their enumerations; it means
      // what it means on Display.
      names.emplace_back("DISPLAY_INVALID_DISPLAY_ID");
      left &= ~bit;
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
  // The name is copied into a string because holder releases the type information, which may own
  // the description, when this function returns.
  return std::string(description->name);
}

// The kind is part of the key because a property's get and put normally share one DISPID.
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

// The first member of that name in library order wins. enumeration may be null, and *enumeration
// is written only on a match, so a caller can preset it and test it afterwards.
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

std::vector<const EnumDescription*> AllEnumerations() {
  std::vector<const EnumDescription*> all;
  for (const TypeLibrary* library : Libraries())
    all.insert(all.end(), library->enums.begin(), library->enums.end());
  return all;
}

const EnumDescription* ServerCodesOf(std::string_view interface_name) {
  // Both tables are static because the returned pointer, and the member list it refers to, must
  // outlive the call.
  static constexpr EnumMember kConfigurationCodes[] = {
      {"DISPLAY_CONFIG_SUCCESS", DISPLAY_CONFIG_SUCCESS},
      {"DISPLAY_CONFIG_SUPPORTED_LIST_FAILED", DISPLAY_CONFIG_SUPPORTED_LIST_FAILED},
      {"DISPLAY_CONFIG_GET_FAILED", DISPLAY_CONFIG_GET_FAILED},
      {"DISPLAY_CONFIG_UNKNOWN_TYPE", DISPLAY_CONFIG_UNKNOWN_TYPE},
      {"DISPLAY_CONFIG_SET_FAILED", DISPLAY_CONFIG_SET_FAILED},
      {"DISPLAY_CONFIG_DISPLAYS_EMPTY", DISPLAY_CONFIG_DISPLAYS_EMPTY},
      {"DISPLAY_CONFIG_NO_ACTIVE_DISPLAY", DISPLAY_CONFIG_NO_ACTIVE_DISPLAY},
      {"DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT", DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT},
      {"DISPLAY_CONFIG_TOO_MANY_DISPLAYS", DISPLAY_CONFIG_TOO_MANY_DISPLAYS},
  };
  static constexpr EnumDescription kConfiguration{"DISPLAY_CONFIG_ERROR_CODES",
                                                  kConfigurationCodes};
  return interface_name == IDisplayConfiguration::kName ? &kConfiguration : nullptr;
}

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) between
// two names, letter case aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const auto fold = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  // Three rows of the distance table are enough: before is row i-2, previous is row i-1 and
  // current is row i. Row i-2 is needed only for swapped neighbours.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = fold(a[i - 1]) == fold(b[j - 1]);
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      // Two crossed neighbours cost one edit instead of two substitutions. For "gte" and "get", at
      // i = 3 and j = 3 this takes before[1], which is 0, and gives 1.
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // These two swaps move each row back by one, so the row just filled becomes previous. That is
    // why the result is read from previous, which also holds the right answer when a is empty.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

}  // namespace

std::string ClosestName(std::string_view name, const std::vector<std::string_view>& candidates) {
  // Names shorter than 12 characters allow 2 edits, a 12-character name 3 and a 20-character name
  // 5.
  const std::size_t allowed = std::max<std::size_t>(2, name.size() / 4);
  const auto starts_with_name = [&](std::string_view candidate) {
    return candidate.size() >= name.size() && NamesEqual(candidate.substr(0, name.size()), name);
  };
  std::string_view best;
  std::size_t best_distance = allowed + 1;
  bool best_extends = false;
  for (std::string_view candidate : candidates) {
    const std::size_t longer = std::max(candidate.size(), name.size());
    const std::size_t shorter = std::min(candidate.size(), name.size());
    // The distance can never be less than the difference in length, so such a candidate could not
    // qualify and the table need not be computed.
    if (longer - shorter > allowed) continue;
    const std::size_t distance = EditDistance(name, candidate);
    // As many edits as the candidate has characters means nothing in it need match: "xy" is not
    // offered for "ab", although 2 edits are allowed.
    if (distance >= candidate.size()) continue;
    // Between two as close, the one the name begins: it was cut short.
    const bool extends = starts_with_name(candidate);
    // "Colo" is one edit from both "Cold" and "Color"; "Color" wins even if it comes second,
    // because it extends what was typed. Other ties keep the earlier candidate.
    if (distance < best_distance || (distance == best_distance && extends && !best_extends)) {
      best = candidate;
      best_distance = distance;
      best_extends = extends;
    }
  }
  return std::string(best);
}

}  // namespace ovra::script
