// The type library model: interfaces with their members and DISPIDs, enumerations,
// records and classes, as clients see them to call by name, list members and
// resolve enumeration names. The interface descriptions come from the dispatch maps.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/guid.h"
#include "com/unknown.h"
#include "com/variant.h"

namespace ovra {

// A parameter, field or result type. vt is a VARENUM, possibly with VT_ARRAY;
// type_name names the enumeration (VT_USERDEFINED), record (VT_RECORD) or
// interface (VT_DISPATCH) when there is one, and for an unsigned long that
// holds an enumeration's values (an Error mask) that enumeration.
struct TypeDescription {
  VARTYPE vt = VT_EMPTY;
  std::string_view type_name;
};

enum class ParamDirection : std::uint8_t { kIn, kOut, kInOut, kRetval };

struct ParamDescription {
  std::string name;
  TypeDescription type;
  ParamDirection direction = ParamDirection::kIn;
};

enum class MemberKind : std::uint8_t { kMethod, kPropertyGet, kPropertyPut, kPropertyPutRef };

struct MemberDescription {
  DISPID dispid = 0;
  std::string_view name;
  MemberKind kind = MemberKind::kMethod;
  std::vector<ParamDescription> params;  // retval included, last
};

struct InterfaceDescription {
  std::string_view name;
  IID iid;
  std::vector<MemberDescription> members;
};

struct EnumMember {
  std::string_view name;
  LONG value;
};

struct EnumDescription {
  std::string_view name;
  std::span<const EnumMember> members;
};

struct FieldDescription {
  std::string_view name;
  ULONG offset;
  TypeDescription type;
};

struct RecordDescription {
  std::string_view name;
  GUID guid;
  ULONG size;
  std::span<const FieldDescription> fields;
};

struct ClassDescription {
  std::string_view name;  // registered name, e.g. "Zendor"
  CLSID clsid;
  std::string_view default_interface;  // e.g. "IZendor"
};

// A library: its identity and the descriptions it holds. Interface descriptions
// are referenced, not owned (each lives in a function-local static of its map).
struct TypeLibrary {
  std::string_view name;
  GUID libid;
  USHORT major_version = 1;
  USHORT minor_version = 0;
  std::vector<const InterfaceDescription*> interfaces;
  std::vector<const EnumDescription*> enums;
  std::vector<const RecordDescription*> records;
  std::vector<ClassDescription> classes;

  const InterfaceDescription* FindInterface(std::string_view name) const;
  const InterfaceDescription* FindInterface(REFIID iid) const;
  const EnumDescription* FindEnum(std::string_view name) const;
  const RecordDescription* FindRecord(std::string_view name) const;
  const RecordDescription* FindRecord(REFGUID guid) const;
  const ClassDescription* FindClass(std::string_view name) const;
  // Finds an enumeration member by name across all enumerations (case-sensitive).
  const EnumMember* FindEnumMember(std::string_view member_name) const;
};

// Libraries known to this process, looked up by LIBID; the server registers
// its own at start, the client library the ones it knows.
void RegisterTypeLibrary(const TypeLibrary* library);
const TypeLibrary* FindTypeLibrary(REFGUID libid);
std::span<const TypeLibrary* const> RegisteredTypeLibraries();
// Searches every registered library.
const InterfaceDescription* FindInterfaceDescription(REFIID iid);
const RecordDescription* FindRecordDescription(REFGUID guid);
const RecordDescription* FindRecordDescription(std::string_view name);

// ITypeInfo of an interface: the runtime's handle on its description.
struct ITypeInfo : IUnknown {
  static constexpr IID kIid = MakeGuid("{00020401-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual const InterfaceDescription* Describe() = 0;

 protected:
  ~ITypeInfo() = default;
};

HRESULT CreateTypeInfo(const InterfaceDescription& description, ITypeInfo** info);

// Case-insensitive ASCII comparison, as automation name lookup does it.
constexpr bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] + 32) : a[i];
    char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string_view MemberKindName(MemberKind kind);
// "unsigned long", "SAFEARRAY(unsigned char)", "IDisplay*", "DISPLAY_TYPE",
// "unsigned long (DISPLAY_ERROR_CODES)" ...
std::string FormatType(const TypeDescription& type);

}  // namespace ovra
