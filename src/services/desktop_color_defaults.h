// Parsing the desktop color defaults as the settings key stores them: hue and
// saturation as DWORDs, brightness and contrast as decimal text, gamma as
// decimal text in units (returned in hundredths).
#pragma once

#include <optional>
#include <string_view>

#include "com/types.h"

namespace ovra {

inline constexpr std::string_view kHueDefaultName = "HueDefault";
inline constexpr std::string_view kSaturationDefaultName = "SaturationDefault";
inline constexpr std::string_view kBrightnessDefaultName = "BrightnessDefault";
inline constexpr std::string_view kContrastDefaultName = "ContrastDefault";
inline constexpr std::string_view kGammaDefaultName = "GammaDefault";

// Text values longer than this many UTF-16 units (terminator excluded) are not read.
inline constexpr std::size_t kDefaultTextCapacity = 259;
inline constexpr LONG kMaxHueDefault = 360;

// The stored hue when it is at most 360, else 0.
LONG HueDefaultFromDword(DWORD stored);

// A decimal integer as "%ld" reads it: leading white space, an optional sign,
// digits, anything after ignored. Nothing when there are no digits or the
// number does not fit a 32-bit signed value.
std::optional<LONG> ParseIntegerDefault(std::string_view text);

// A number as "%f" reads it, times 100 in single precision, truncated toward
// zero ("2.2" gives 220). Nothing when the text is not a number or the result
// is not finite or does not fit a 32-bit signed value.
std::optional<LONG> ParseGammaDefault(std::string_view text);

}  // namespace ovra
