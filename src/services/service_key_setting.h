// The service replacement key: the string a caller must present to the
// instance provider before it may replace a service. A setting in the
// registry store (HKEY_LOCAL_MACHINE\Software\ovraSDK, REG_SZ value
// "ServiceReplacementKey"), with a built-in default when the value is absent.
#pragma once

#include <string>
#include <string_view>

#include "com/types.h"

namespace ovra {

inline constexpr std::string_view kServiceKeySettingKey = "Software\\ovraSDK";
inline constexpr std::string_view kServiceKeySettingValue = "ServiceReplacementKey";
inline constexpr std::string_view kDefaultServiceReplacementKey = "QRM48CEB25D9371VXP";

// The configured key (UTF-16), read from the store on every call; the default
// when the value is absent, unreadable or not a string.
std::u16string ServiceReplacementKey();

// True when `key` equals the configured key exactly (case-sensitive, whole
// string). The comparison takes the same time wherever the strings differ. A
// null key never matches, and an empty configured key disables replacement.
bool IsServiceReplacementKey(const OLECHAR* key, std::size_t length);

// Equal length and content, examined in time that depends only on the lengths.
bool ConstantTimeEquals(std::u16string_view a, std::u16string_view b);

}  // namespace ovra
