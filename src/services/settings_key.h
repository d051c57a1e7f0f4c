// Locating the settings key that holds the desktop color defaults: the
// hardware key of the parent of the display settings device, found through the
// device tree, or a fixed fallback key under HKEY_LOCAL_MACHINE.
#pragma once

#include <string_view>

#include "platform/registry.h"

namespace ovra {

inline constexpr std::string_view kDesktopGammaDefaultKey =
    "Software\\Norvane\\Display\\ovraqvl\\ovrasrvc\\DesktopGammaDefault";

enum class SettingsKeyAccess {
  kRead,
  kReadWrite,  // adds the rights to set values and create subkeys
};

// ERROR_SUCCESS with the key open in *key, or the fallback key's open failure
// when neither the device tree nor the fallback key gives one.
LONG OpenSettingsKey(SettingsKeyAccess access, RegistryKey* key);

}  // namespace ovra
