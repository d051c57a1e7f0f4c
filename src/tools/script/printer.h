// Prints script values as text (one line) or JSON: numbers, strings, booleans,
// enumeration members by name, 1-D and 2-D arrays (byte arrays as hex in text),
// records field by field and objects by their interface name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/script/evaluator.h"
#include "tools/script/value.h"

namespace ovra::script {

enum class OutputFormat { kText, kJson };

// A value on its own. In text a string stands unquoted; inside arrays and
// records strings are quoted; an Error mask is followed by the names of its
// set bits ("4104 DISPLAY_GET_EDID_FAILED|DISPLAY_MONITOR_POWER_INVALID_STATE").
std::string FormatValue(const Value& value, OutputFormat format);

// The names of the set bits of an Error mask; empty for any other value.
std::vector<std::string> MaskNames(const Value& value);

// A statement's line in text: the value, then the new values of its [out] and
// [in, out] parameters ("5 (Values = [2, 4])"); "ok" when there is neither.
std::string FormatResultText(const StatementResult& result);

// {"statement": source, "value": ..., "out": {...}}; "value" only when there is
// one, and beside an Error mask "names": [...] of its set bits.
std::string FormatResultJson(std::string_view source, const StatementResult& result);

// A JSON string literal with its quotes.
std::string JsonQuote(std::string_view text);

}  // namespace ovra::script
