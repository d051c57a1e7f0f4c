// What every ovractl command shares: one script session on the server's
// object tree, the output streams and format, and the ways a command reports
// its outcome. The task verbs (modes, layout, caps ...) run the same
// statements a script would, through Run().
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/script/commands.h"
#include "tools/script/evaluator.h"
#include "tools/script/printer.h"

namespace ovra::script {

class CommandContext {
 public:
  CommandContext(std::ostream& out, std::ostream& err, const ClientBinding& binding,
                 OutputFormat format)
      : out_(out), err_(err), binding_(binding), format_(format), session_(binding.roots) {}

  bool Json() const { return format_ == OutputFormat::kJson; }
  std::ostream& out() { return out_; }
  Session& session() { return session_; }
  const ClientBinding& binding() const { return binding_; }

  // Runs one statement of the tool's own making; its value, if it has one.
  bool Run(std::string_view text, Value* value, EvalError* error);
  bool Run(std::string_view text, EvalError* error);
  // A statement whose value is a number, a whole number, a string or a boolean.
  bool RunNumber(std::string_view text, double* number, EvalError* error);
  bool RunULong(std::string_view text, ULONG* number, EvalError* error);
  bool RunString(std::string_view text, std::string* text_value, EvalError* error);
  bool RunBool(std::string_view text, bool* flag, EvalError* error);

  // The elements of an array value, as values of its declared element type.
  static std::vector<Value> Elements(const Value& array);

  // "ovractl: <what>: <error>" on standard error (and the error document with
  // --json); the exit code for the error.
  int Failed(const std::string& what, const EvalError& error);
  int Usage(const std::string& message);
  // A message on standard error, after the results printed so far.
  void Report(const std::string& message);
  int NoControl();
  int ControlFailed(const std::string& what, HRESULT hr);
  int Done();

  // What the server's log says went wrong lately, for a failure that may come
  // from there ("; the server reports: ..."); empty when it says nothing.
  std::string ServerProblems();
  // The server's last error lines, when a server is connected; empty otherwise.
  std::vector<std::string> RecentErrors();
  // The error's message, and for a failure to reach the server what the
  // client library knows of it (which server, what it said) unless it is there.
  std::string Explained(const EvalError& error) const;

  static EvalError Plain(std::string message, HRESULT hr);

 private:
  std::ostream& out_;
  std::ostream& err_;
  const ClientBinding& binding_;
  OutputFormat format_;
  Session session_;
};

// The lines of `after` that a call added to the server's recent errors
// (`before` taken just before it): the lines past the longest end of `before`
// that `after` starts with.
std::vector<std::string> NewLogLines(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after);

// The exit code of a failed statement.
int ExitFor(const EvalError& error);

// {"message": ..., "code": ..., "name": ...} after `where` (JSON fields naming
// the failing statement, or empty).
std::string ErrorJson(const EvalError& error, const std::string& where, const std::string& message);

// Rows of cells as columns two spaces apart, each line without trailing blanks.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows);

// A display ID as a command takes it: "0x30200" or "197120".
bool ParseDisplayId(const std::string& text, ULONG* id);
std::string HexId(ULONG id);

}  // namespace ovra::script
