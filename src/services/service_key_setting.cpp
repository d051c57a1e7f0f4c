// Reading and checking the service replacement key.
#include "services/service_key_setting.h"

#include "com/bstr.h"
#include "platform/registry.h"

namespace ovra {

// Reads the key from the registry on each check, so a changed setting counts at once, and compares
// it with the string the caller presents.
std::u16string ServiceReplacementKey() {
  RegistryKey key;
  std::string value;
  if (key.Open(HKEY_LOCAL_MACHINE, kServiceKeySettingKey, KEY_READ) == ERROR_SUCCESS &&
      key.GetString(kServiceKeySettingValue, &value) == ERROR_SUCCESS) {
    return Utf16FromUtf8(value);
  }
  return Utf16FromUtf8(kDefaultServiceReplacementKey);
}

bool ConstantTimeEquals(std::u16string_view a, std::u16string_view b) {
  const std::size_t longest = a.size() > b.size() ? a.size() : b.size();
  // A length difference sets a bit that later steps cannot clear. Padding alone would not do: "ab"
  // against "ab" plus a NUL gives only zero XORs.
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < longest; ++i) {
    const unsigned x = i < a.size() ? a[i] : 0u;
    const unsigned y = i < b.size() ? b[i] : 0u;
    difference |= x ^ y;
  }
  return difference == 0;
}

bool IsServiceReplacementKey(const OLECHAR* key, std::size_t length) {
  if (!key) return false;
  const std::u16string expected = ServiceReplacementKey();
  if (expected.empty()) return false;
  return ConstantTimeEquals(std::u16string_view(key, length), expected);
}

}  // namespace ovra
