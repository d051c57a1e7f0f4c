// Bytes as lower-case hexadecimal text in the driver's saved state, and back.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/types.h"

namespace ovra::kit {

std::string ToHex(std::span<const BYTE> bytes);
// False (out unspecified) for an odd count or a character that is no hex digit.
bool FromHex(std::string_view text, std::vector<BYTE>& out);

}  // namespace ovra::kit
