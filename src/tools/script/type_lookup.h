// Type information a script session needs: the interface description behind an
// object, its members by DISPID, and enumerations across the registered libraries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/typeinfo.h"

namespace ovra::script {

// Builds and registers the type libraries the tools know (ovraSDKLib) once,
// when a statement first needs a name or a record: a run that prints the
// root alone builds none.
void RegisterTypeLibraries();

// The description of object's interface through GetTypeInfo -> Describe(). When
// that description carries no members (a thin remote one), the registered
// libraries' description of the same IID or name stands in. *holder keeps the
// type information (and so the description) alive. Null when there is none.
const InterfaceDescription* DescribeObject(IDispatch* object, ComPtr<ITypeInfo>* holder);

// An interface by name in the registered libraries, or null.
const InterfaceDescription* FindLibraryInterface(std::string_view name);

// The enumeration whose values an unsigned long of this type holds (an Error
// mask: its description names the enumeration), when a registered library has
// it; null for any other type.
const EnumDescription* CodesOf(const TypeDescription& type);

// The names a mask of codes is printed with. When no two members share a bit
// (flags): the members whose bits are all set, lowest first, and each set bit
// no member covers in hexadecimal ("0x10000"), but for 0x2000, the bit every
// object sets for a display that is not connected (DISPLAY_INVALID_DISPLAY_ID). Otherwise (plain
// codes, which cannot be told apart once OR-ed together): the one member equal to value, or none.
// None for 0.
std::vector<std::string> CodeNames(const EnumDescription& codes, ULONG value);

// The interface name of an object for messages and printing ("IDisplay"), or
// "IDispatch" when it gives no type information.
std::string InterfaceNameOf(IDispatch* object);

const MemberDescription* FindMember(const InterfaceDescription& description, DISPID dispid,
                                    MemberKind kind);

// The member a read or call of dispid reaches: the method, else the property get.
const MemberDescription* FindReadMember(const InterfaceDescription& description, DISPID dispid);

// An enumeration by name, and an enumeration member by name (case-sensitive),
// in every registered type library (ovraSDKLib is registered on first use).
const EnumDescription* FindEnumeration(std::string_view name);
const EnumMember* FindEnumerationMember(std::string_view member_name,
                                        const EnumDescription** enumeration);

// A record type by name in every registered type library.
const RecordDescription* FindRecordType(std::string_view name);

// The member name of value in enumeration, or an empty view.
std::string_view EnumMemberName(const EnumDescription& enumeration, LONG value);

// Every enumeration of the registered libraries, in library order.
std::vector<const EnumDescription*> AllEnumerations();

// The codes of an Error property the type library publishes no enumeration
// for but the server names (IDisplayConfiguration: DISPLAY_CONFIG_ERROR_CODES);
// null for other interfaces.
const EnumDescription* ServerCodesOf(std::string_view interface_name);

// The candidate closest to `name` (letter case aside) when it is close enough
// to be what was meant: a typo of one or two characters, more in a long name.
// Empty when none is.
std::string ClosestName(std::string_view name, const std::vector<std::string_view>& candidates);

}  // namespace ovra::script
