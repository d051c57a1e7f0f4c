// The server's only log: lines for the status window's list box. Code anywhere in
// the server logs through these functions; the status window installs the sink
// while it exists, and without one a line goes nowhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace ovra {

// Lines longer than this are cut: log lines are formatted into 260-character buffers.
inline constexpr std::size_t kStatusLineCapacity = 260;

using StatusLogSink = std::function<void(std::string_view line)>;
void SetStatusLogSink(StatusLogSink sink);

// Appends one line (at most kStatusLineCapacity - 1 bytes of it).
void LogStatus(std::string_view text);

enum class ArrayOperation { kDestroy, kUnaccessData };

// "SafeArrayDestroy failed with error %d..." or "SafeArrayUnaccessData failed with
// error %d...", with the failing call's result code.
void LogFailedArrayOperation(ArrayOperation operation, std::int32_t error);

}  // namespace ovra
