// The registry: keys and typed values under predefined roots, kept in the
// registry store (registry_store.cpp). C-style functions returning LONG error
// codes, and RegistryKey, the small owning wrapper that feature code uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "com/hresult.h"
#include "com/types.h"

namespace ovra {

// An open key. Opaque; the predefined roots carry their 32-bit values
// sign-extended, as a handle built from a LONG root value does.
enum class HKEY : std::intptr_t {};

constexpr HKEY HKeyFromRootValue(LONG root) {
  return static_cast<HKEY>(static_cast<std::intptr_t>(root));
}

inline constexpr HKEY kNullKey{};
inline constexpr HKEY HKEY_CLASSES_ROOT = HKeyFromRootValue(static_cast<LONG>(0x80000000u));
inline constexpr HKEY HKEY_CURRENT_USER = HKeyFromRootValue(static_cast<LONG>(0x80000001u));
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKeyFromRootValue(static_cast<LONG>(0x80000002u));
inline constexpr HKEY HKEY_USERS = HKeyFromRootValue(static_cast<LONG>(0x80000003u));

// A value of the wrong type for a typed read (RegistryKey::GetString and so on).

using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x00020019;   // query, enumerate, notify
inline constexpr REGSAM KEY_WRITE = 0x00020006;  // set values, create subkeys
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types. Strings are stored as UTF-8; REG_SZ data written by RegistryKey
// ends with one NUL byte, REG_MULTI_SZ with two.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Limits: a key name component of at most 255 bytes, a value name of at most
// 16383 bytes, value data of at most 1 MiB.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxValueDataSize = 1u << 20;

// --- Store ---------------------------------------------------------------
// The store is opened on first use at OvraHomeDirectory()/registry.db.
// OpenRegistryStore switches to another file now (closing the current one);
// CloseRegistryStore closes it and returns to the default location. Both
// invalidate every open handle.
LONG OpenRegistryStore(const std::filesystem::path& file);
void CloseRegistryStore();

// Describes the last store fault (ERROR_BADDB, ERROR_CANTREAD, ERROR_CANTWRITE)
// reported to this thread, naming the file; empty when there was none.
std::string LastRegistryError();

// --- Keys ------------------------------------------------------------------
// `sub_key` is a path of names separated by backslashes, relative to `key`;
// empty means `key` itself. Names compare case-insensitively (ASCII letters) and
// keep the case they were created with.

// Opens or creates `sub_key` and every missing key on the way, in one change.
// `disposition` (optional) receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyEx(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result,
                    DWORD* disposition = nullptr);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyEx(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result);
// Predefined roots may be "closed"; that does nothing.
LONG RegCloseKey(HKEY key);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise), with its values.
LONG RegDeleteKey(HKEY key, std::string_view sub_key);
// Deletes `sub_key` with everything below it; with an empty `sub_key`, deletes the
// subkeys and values of `key` but keeps `key`.
LONG RegDeleteTree(HKEY key, std::string_view sub_key);

// Subkey names in case-insensitive name order; ERROR_NO_MORE_ITEMS past the end.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name);

// --- Values ----------------------------------------------------------------
// The empty name is the key's default value.

// The size protocol: `size` holds the capacity of `data` and receives the stored
// size. With `data` null the size alone is reported (ERROR_SUCCESS); when the
// capacity is too small the result is ERROR_MORE_DATA and nothing is copied.
// `type`, `data` and `size` may each be null (`data` only together with `size`).
LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
// REG_DWORD needs exactly 4 bytes and REG_QWORD 8; other types store the bytes given.
LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, std::string_view name);
// Values in the order they were first set; data and size as RegQueryValueEx.
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, BYTE* data, DWORD* size);

// --- RegistryKey -----------------------------------------------------------
// Owns one open key and closes it when destroyed. Every call returns the
// registry's LONG code; typed reads give ERROR_UNSUPPORTED_TYPE for a value of
// another type and leave the output unchanged on any failure.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Replace whatever this object held.
  LONG Open(HKEY parent, std::string_view sub_key, REGSAM access = KEY_READ);
  LONG Create(HKEY parent, std::string_view sub_key, REGSAM access = KEY_ALL_ACCESS,
              DWORD* disposition = nullptr);
  void Close();

  bool IsOpen() const { return key_ != kNullKey; }
  HKEY Handle() const { return key_; }

  LONG GetString(std::string_view name, std::string* value) const;  // REG_SZ, REG_EXPAND_SZ
  LONG GetMultiString(std::string_view name, std::vector<std::string>* value) const;
  LONG GetDword(std::string_view name, DWORD* value) const;
  LONG GetBinary(std::string_view name, std::vector<BYTE>* value) const;  // any type
  LONG GetValue(std::string_view name, DWORD* type, std::vector<BYTE>* data) const;

  LONG SetString(std::string_view name, std::string_view value);
  LONG SetMultiString(std::string_view name, const std::vector<std::string>& value);
  LONG SetDword(std::string_view name, DWORD value);
  LONG SetBinary(std::string_view name, const void* data, std::size_t size);
  LONG DeleteValue(std::string_view name);

  LONG DeleteTree(std::string_view sub_key);
  LONG SubKeyNames(std::vector<std::string>* names) const;
  LONG ValueNames(std::vector<std::string>* names) const;

 private:
  HKEY key_ = kNullKey;
};

}  // namespace ovra
