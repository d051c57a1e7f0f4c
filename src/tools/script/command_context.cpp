// The shared part of the ovractl commands.
#include "tools/script/command_context.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "com/hresult.h"
#include "com/safearray.h"
#include "tools/script/parser.h"

namespace ovra::script {
namespace {

// Runs the statements that verbs are built from and turns their outcomes into values, messages and
// exit codes. Text goes through Run, which parses it and executes it in the one session, so a
// variable bound by one call is there for the next; the typed variants convert the value that
// comes back. Failures travel as an EvalError to Failed, which adds what the client library knows,
// writes the message and picks the exit code. The remaining helpers format tables and JSON, parse
// display IDs and compare log lines.
std::string HexCode(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

}  // namespace

int ExitFor(const EvalError& error) {
  return error.kind == EvalError::Kind::kUnreachable ? kExitUnreachable : kExitStatementFailed;
}

std::string ErrorJson(const EvalError& error, const std::string& where,
                      const std::string& message) {
  // where goes in as it stands, so it must be empty or end with a comma, since the message field
  // follows directly.
  std::string out = "{" + where;
  out += "\"message\": " + JsonQuote(message);
  if (FAILED(error.hr)) {
    out += ", \"code\": " + JsonQuote(HexCode(error.hr));
    std::string_view name = HResultName(error.hr);
    if (!name.empty()) out += ", \"name\": " + JsonQuote(name);
  }
  return out + "}";
}

std::string FormatTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  // Rows may differ in length, so the widths grow to the longest row before any line is built.
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // The last cell of a row gets no padding. In a column 5 wide, "ab" is followed by 5 - 2 + 2
      // = 5 blanks.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

bool ParseDisplayId(const std::string& text, ULONG* id) {
  // A bare "0x" is too short to count as hexadecimal; it is then read as decimal, stops at the x
  // and is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  unsigned long value = 0;
  auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
  // The whole text must be used up, so "12a" fails, as does "-1", since from_chars takes no minus
  // sign for an unsigned type. The upper bound matters where unsigned long has 64 bits. On failure
  // *id keeps its value.
  if (ec != std::errc() || end != last || first == last || value > 0xFFFFFFFFul) return false;
  *id = static_cast<ULONG>(value);
  return true;
}

std::string HexId(ULONG id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(id));
  return hex;
}

// Tries the longest overlap first, so as few lines as possible count as new. With before a, b, c
// and after b, c, d, an overlap of 3 does not match, 2 does, and d is returned.
std::vector<std::string> NewLogLines(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
  // The recent errors are a window of the last few lines: find how far the
  // end of `before` reaches into the start of `after`.
  for (std::size_t overlap = std::min(before.size(), after.size()); overlap > 0; --overlap) {
    if (std::equal(before.end() - static_cast<std::ptrdiff_t>(overlap), before.end(),
                   after.begin())) {
      return std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(overlap),
                                      after.end());
    }
  }
  // Without any overlap, or with an empty before, every line counts as new.
  return after;
}

EvalError CommandContext::Plain(std::string message, HRESULT hr) {
  EvalError error;
  error.message = std::move(message);
  error.hr = hr;
  return error;
}

bool CommandContext::Run(std::string_view text, Value* value, EvalError* error) {
  std::vector<Statement> parsed;
  SyntaxError syntax;
  // Exactly one statement is required, because there is room for only one value; empty text or two
  // statements joined by ';' are refused before anything runs.
  if (!ParseStatements(text, &parsed, &syntax) || parsed.size() != 1) {
    *error = Plain("internal statement does not parse: " + std::string(text), E_UNEXPECTED);
    return false;
  }
  StatementResult result;
  if (!session_.Execute(parsed[0], &result, error)) {
    // The statement's text goes in front, so a verb that runs several statements shows which one
    // failed.
    error->message = std::string(text) + ": " + error->message;
    return false;
  }
  *value = std::move(result.value);
  return true;
}

bool CommandContext::Run(std::string_view text, EvalError* error) {
  Value ignored;
  return Run(text, &ignored, error);
}

namespace {

bool Converted(const Value& value, VARTYPE type, Variant* out) {
  const VARIANT* source = value.variant.Get();
  return SUCCEEDED(VariantChangeType(out->Get(), source, 0, type));
}

}  // namespace

bool CommandContext::RunNumber(std::string_view text, double* number, EvalError* error) {
  Value value;
  if (!Run(text, &value, error)) return false;
  Variant converted;
  if (!Converted(value, VT_R8, &converted)) {
    *error = Plain(std::string(text) + ": not a number", DISP_E_TYPEMISMATCH);
    return false;
  }
  *number = converted->dblVal;
  return true;
}

bool CommandContext::RunULong(std::string_view text, ULONG* number, EvalError* error) {
  Value value;
  if (!Run(text, &value, error)) return false;
  Variant converted;
  // When the unsigned conversion refuses a value, a signed one is tried and its bits are kept: -1
  // becomes 0xFFFFFFFF.
  if (!Converted(value, VT_UI4, &converted)) {
    Variant signed_value;
    if (!Converted(value, VT_I4, &signed_value)) {
      *error = Plain(std::string(text) + ": not a whole number", DISP_E_TYPEMISMATCH);
      return false;
    }
    *number = static_cast<ULONG>(signed_value->lVal);
    return true;
  }
  *number = converted->ulVal;
  return true;
}

// A value that is not a string gives an empty text and still succeeds; false means only that the
// statement failed.
bool CommandContext::RunString(std::string_view text, std::string* text_value, EvalError* error) {
  Value value;
  if (!Run(text, &value, error)) return false;
  *text_value =
      value.variant->vt == VT_BSTR ? FormatValue(value, OutputFormat::kText) : std::string();
  return true;
}

bool CommandContext::RunBool(std::string_view text, bool* flag, EvalError* error) {
  Value value;
  if (!Run(text, &value, error)) return false;
  Variant converted;
  if (!Converted(value, VT_BOOL, &converted)) {
    *error = Plain(std::string(text) + ": not a boolean", DISP_E_TYPEMISMATCH);
    return false;
  }
  *flag = converted->boolVal != 0;
  return true;
}

std::vector<Value> CommandContext::Elements(const Value& array) {
  std::vector<Value> elements;
  const VARIANT& v = *array.variant.Get();
  // A value that is no array, an array that is not there and one with several dimensions all give
  // an empty list, so callers need no check of their own first.
  if (!(v.vt & VT_ARRAY) || !v.parray || SafeArrayGetDim(v.parray) != 1) return elements;
  LONG lower = 0;
  // These starting bounds describe an empty array, so the loop does nothing if the bounds cannot
  // be read.
  LONG upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  VARTYPE element_type = VT_EMPTY;
  SafeArrayGetVartype(v.parray, &element_type);
  DeclaredType declared;
  // Clearing the array bit leaves the element's own type, and the declared name goes along with it
  // to each element.
  if (array.type.vt & VT_ARRAY)
    declared = {static_cast<VARTYPE>(array.type.vt & ~VT_ARRAY), array.type.name};
  // Both bounds are inclusive, and the lower one need not be 0.
  for (LONG i = lower; i <= upper; ++i) {
    Value element;
    element.type = declared;
    if (element_type == VT_VARIANT) {
      SafeArrayGetElement(v.parray, &i, element.variant.Get());
    } else if (element_type == VT_DISPATCH) {
      // SafeArrayGetElement adds a reference to the object it returns. The pointer goes into the
      // variant without another AddRef, so that reference passes to the element.
      IDispatch* object = nullptr;
      SafeArrayGetElement(v.parray, &i, &object);
      element.variant->vt = VT_DISPATCH;
      element.variant->pdispVal = object;
    } else if (element_type != VT_RECORD && element_type != VT_BSTR) {
      // The members of the variant's union share one address, so the raw element is written there
      // and vt tells which member to read.
      element.variant->vt = element_type;
      SafeArrayGetElement(v.parray, &i, &element.variant->llVal);
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

void CommandContext::Report(const std::string& message) {
  // Results may still sit in the output buffer; without the flush the message could appear ahead
  // of them on a terminal.
  out_.flush();
  err_ << "ovractl: " << message << "\n";
}

// No control and a failed query also give an empty list, so empty does not prove that the server
// logged nothing.
std::vector<std::string> CommandContext::RecentErrors() {
  if (!binding_.control) return {};
  ServerInfo info;
  if (FAILED(binding_.control->Info(/*start=*/false, &info))) return {};
  return info.recent_errors;
}

// The text begins with "; " and is empty when there is nothing to tell, so callers append it to a
// message without a test.
std::string CommandContext::ServerProblems() {
  if (!binding_.control) return {};
  ServerInfo info;
  if (FAILED(binding_.control->Info(/*start=*/false, &info))) return {};
  if (info.recent_errors.empty()) return {};
  std::string text = "; the server reports:";
  for (const std::string& line : info.recent_errors) text += "\n  " + line;
  if (!info.log_file.empty()) text += "\n  (server log: " + info.log_file + ")";
  return text;
}

std::string CommandContext::Explained(const EvalError& error) const {
  // Other errors come from a server that did answer, so the client library's last failure would
  // not explain them.
  if (!IsTransportFailure(error.hr)) return error.message;
  const std::string detail = binding_.roots->LastFailure();
  if (detail.empty() || error.message.find(detail) != std::string::npos) return error.message;
  return error.message + ": " + detail;
}

// With JSON the error document goes to standard output and the plain message still goes to
// standard error.
int CommandContext::Failed(const std::string& what, const EvalError& error) {
  const std::string message = what + ": " + Explained(error);
  if (Json()) out_ << "{\"error\": " << ErrorJson(error, "", message) << "}\n";
  Report(message);
  return ExitFor(error);
}

int CommandContext::Usage(const std::string& message) {
  err_ << "ovractl: " << message << "\n"
       << "Try 'ovractl --help'.\n";
  return kExitUsage;
}

int CommandContext::NoControl() {
  err_ << "ovractl: server control not available\n";
  return kExitUnreachable;
}

// Wraps a bare HRESULT as an EvalError, so control calls share the reporting of failed statements.
// It reads LastFailure through the control pointer, which must not be null; NoControl is the
// answer for that case.
int CommandContext::ControlFailed(const std::string& what, HRESULT hr) {
  EvalError error;
  error.hr = hr;
  error.message = FormatHResult(hr);
  const std::string detail = binding_.control->LastFailure();
  if (!detail.empty()) error.message += ": " + detail;
  // Not registered, or a registry store this user cannot read: no server to reach.
  const bool no_server = IsTransportFailure(hr) || hr == REGDB_E_CLASSNOTREG ||
                         hr == HRESULT_FROM_WIN32(ERROR_CANTREAD);
  // The kind decides the exit code in ExitFor, so a class that is not registered ends with
  // kExitUnreachable and not kExitStatementFailed.
  error.kind = no_server ? EvalError::Kind::kUnreachable : EvalError::Kind::kFailed;
  return Failed(what, error);
}

int CommandContext::Done() {
  out_ << (Json() ? "{\"ok\": true}" : "ok") << "\n";
  return kExitOk;
}

}  // namespace ovra::script
