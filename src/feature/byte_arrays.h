// Automation arrays of plain values as feature objects hand them out and take
// them in: new one-dimensional arrays with lower bound 0, and the bytes of a
// client's array.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "com/safearray.h"
#include "com/variant.h"

namespace ovra {

// A new VT_UI1 / VT_UI4 vector holding `values`, owned by the caller.
HRESULT NewByteArray(std::span<const BYTE> values, SAFEARRAY** out);
HRESULT NewUlongArray(std::span<const ULONG> values, SAFEARRAY** out);

// The elements of a one-dimensional VT_UI1 array, from its lower to its upper
// bound; nothing for null or any other array.
std::optional<std::vector<BYTE>> BytesOfArray(SAFEARRAY* array);

// A property's stored copy handed out or replaced: null stays null.
HRESULT CopyArrayOut(SAFEARRAY* stored, SAFEARRAY** out);

}  // namespace ovra
