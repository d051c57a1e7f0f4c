// Desktop color default parsing.
#include "services/desktop_color_defaults.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ovra {

// Turns stored color defaults into LONG values and rejects what cannot be represented. The hue
// comparison is unsigned, so 361 gives 0 and so does 0xFFFFFFFF, which a signed comparison would
// let through as -1. The text parsers let the C library find the number and return nothing when it
// consumed no characters.
LONG HueDefaultFromDword(DWORD stored) {
  return stored <= static_cast<DWORD>(kMaxHueDefault) ? static_cast<LONG>(stored) : 0;
}

std::optional<LONG> ParseIntegerDefault(std::string_view text) {
  const std::string owned(text);  // strtoll needs a terminated string
  const char* begin = owned.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return std::nullopt;
  if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max()) {
    return std::nullopt;
  }
  return static_cast<LONG>(value);
}

std::optional<LONG> ParseGammaDefault(std::string_view text) {
  const std::string owned(text);
  const char* begin = owned.c_str();
  char* end = nullptr;
  const float value = std::strtof(begin, &end);
  if (end == begin) return std::nullopt;
  const float hundredths = value * 100.0f;
  // Converting a value outside LONG's range (or NaN) would be undefined.
  if (!std::isfinite(hundredths) || hundredths < -2147483648.0f || hundredths >= 2147483648.0f) {
    return std::nullopt;
  }
  return static_cast<LONG>(hundredths);
}

}  // namespace ovra
