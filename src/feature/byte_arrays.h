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

// A byte array property kept as a copy: the getter hands out a new array (none
// while nothing is stored), the put keeps a copy of a VT_UI1 vector (null
// forgets it; another kind of array is E_INVALIDARG).
HRESULT HandOutBytes(const std::optional<std::vector<BYTE>>& stored, SAFEARRAY** out);
HRESULT StoreBytes(SAFEARRAY* array, std::optional<std::vector<BYTE>>* stored);

}  // namespace ovra
