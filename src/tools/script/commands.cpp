// The ovractl commands over a script session.
#include "tools/script/commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "api/type_library.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/safearray.h"
#include "tools/script/evaluator.h"
#include "tools/script/parser.h"
#include "tools/script/printer.h"
#include "tools/script/type_lookup.h"

namespace ovra::script {
namespace {

constexpr std::string_view kUsage = R"(usage: ovractl [--json] STATEMENT...
       ovractl [--json] members [PATH]
       ovractl [--json] displays
       ovractl [--json] status
       ovractl shutdown
       ovractl notify device-change|display-change

Runs the statements in one session on a fresh Zendor root of the local server,
starting the server when it is not running, and prints each statement's value
on its own line (--json: one JSON document).

Statements (several may share one argument, separated by ';'):
  Display.Color.Curves.Brightness.Red           read a property
  Display.GetEDID(0x30200, 0)                   call a method
  Display.Color.Curves.Brightness.Red = 10      assign a property
  c = Display.Color.Curves                      bind a variable, then: c.Get(0x30200)
  d = new DisplayConfigDetails                  create a registered class
Values: 10, 0x1F, -3, 2.5, "text", true, false, null, enumeration members
(MONITOR_ON), arrays [1, 2, 3], two-dimensional arrays [[1, 2], [3, 4]], arrays
of objects [a, b] and records SourceDisplayPair{SourceID: 0, DisplayID: 0x30200}.
  l[0]  l[1].BasicModeDetails  m[0, 1]          an element of an array
  r.DisplayID                                   a field of a record
A name on its own is a variable, Zendor (the root), an enumeration member or a
property of the root, in that order.

Commands:
  members [PATH]      the members of an object's interface, with DISPIDs and types
  displays            the connected displays: ID, type, status, model, serial
  status              the lines of the server's status window
  shutdown            ends the server (the status window's OK command)
  notify KIND         sends the server a device-change or display-change broadcast

Options:
  --json              print one JSON document
  --timeout SECONDS   how long to wait for the server to answer a call, and for a
                      server to answer at all (default 30; 0 waits for ever)
  --help              print this help
  --version           print the version

Exit status: 0 success, 1 a statement failed, 2 usage or syntax error,
3 the server could not be reached or started.
)";

std::string LocalTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A failure the server's log may explain: not one of a name, an argument or a
// value the statement got wrong.
// The server's machine profile field: a profile's absolute path, empty for
// the built-in machine, or what a driver component that reads no profile
// reads instead ("kernel: /sys, /dev").
bool MayComeFromTheServer(HRESULT hr) {
  constexpr std::uint32_t kDispatchFacility = 0x80020000u;
  const auto code = static_cast<std::uint32_t>(hr);
  return FAILED(hr) && (code & 0xFFFF0000u) != kDispatchFacility && hr != E_INVALIDARG &&
         hr != REGDB_E_CLASSNOTREG;
}

// "2", "0.5", "30": seconds as milliseconds; nothing for what is not a
// non-negative number of at most a day.
std::optional<int> ParseTimeout(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (*end != 0 || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) return std::nullopt;
  return static_cast<int>(std::lround(seconds * 1000));
}

std::string HexCode(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

int ExitFor(const EvalError& error) {
  return error.kind == EvalError::Kind::kUnreachable ? kExitUnreachable : kExitStatementFailed;
}

// {"statement": 2, "source": ..., "message": ..., "code": ..., "name": ...}; where
// names the failing statement (or argument) in JSON fields, or is empty.
std::string ErrorJson(const EvalError& error, const std::string& where, const std::string& message) {
  std::string out = "{" + where;
  out += "\"message\": " + JsonQuote(message);
  if (FAILED(error.hr)) {
    out += ", \"code\": " + JsonQuote(HexCode(error.hr));
    std::string_view name = HResultName(error.hr);
    if (!name.empty()) out += ", \"name\": " + JsonQuote(name);
  }
  return out + "}";
}

class Command {
 public:
  Command(std::ostream& out, std::ostream& err, const ClientBinding& binding, OutputFormat format)
      : out_(out), err_(err), binding_(binding), format_(format), session_(binding.roots) {}

  // Every argument's syntax and names are checked before any statement runs; then each
  // argument is parsed again as it runs and its results are written at once,
  // so a run's memory and its cost per statement do not grow with its length.
  int Statements(const std::vector<std::string>& texts) {
    std::vector<Statement> parsed;
    std::size_t count = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SyntaxError syntax;
      bool checked = ParseStatements(texts[i], &parsed, &syntax);
      for (std::size_t k = 0; checked && k < parsed.size(); ++k) checked = CheckNames(parsed[k], &syntax);
      if (!checked) {
        const std::string message =
            "argument " + std::to_string(i + 1) + ": " + FormatSyntaxError(texts[i], syntax);
        err_ << "ovractl: " << message << "\n";
        if (Json()) {
          EvalError error = Plain(message, E_INVALIDARG);
          out_ << "{\"results\": [], \"error\": "
               << ErrorJson(error,
                            "\"argument\": " + std::to_string(i + 1) + ", \"column\": " +
                                std::to_string(syntax.column) + ", \"source\": " + JsonQuote(texts[i]) + ", ",
                            "argument " + std::to_string(i + 1) + ": column " +
                                std::to_string(syntax.column) + ": " + syntax.message)
               << "}\n";
        }
        return kExitUsage;
      }
      count += parsed.size();
    }
    if (count == 0) return Usage("no statement given");

    if (Json()) out_ << "{\"results\": [";
    int number = 0;
    const std::string* parsed_text = nullptr;
    for (const std::string& text : texts) {
      // A script that repeats an argument is not parsed again for each copy.
      if (!parsed_text || *parsed_text != text) {
        SyntaxError ignored;
        ParseStatements(text, &parsed, &ignored);
        parsed_text = &text;
      }
      for (const Statement& statement : parsed) {
        ++number;
        StatementResult result;
        EvalError error;
        if (!session_.Execute(statement, &result, &error)) {
          if (error.kind == EvalError::Kind::kFailed && MayComeFromTheServer(error.hr)) {
            error.message += ServerProblems();
          }
          const std::string message = "statement " + std::to_string(number) + " (" +
                                      statement.source + "): " + Explained(error);
          if (Json()) {
            out_ << "], \"error\": "
                 << ErrorJson(error,
                              "\"statement\": " + std::to_string(number) + ", \"source\": " +
                                  JsonQuote(statement.source) + ", ",
                              message)
                 << "}\n";
          }
          Report(message);
          return ExitFor(error);
        }
        if (Json()) {
          out_ << (number > 1 ? ", " : "") << FormatResultJson(statement.source, result);
        } else {
          out_ << FormatResultText(result) << "\n";
          // A terminal sees each line when it is ready; a pipe or file gets whole buffers.
          if (binding_.interactive) out_.flush();
        }
      }
    }
    if (Json()) out_ << "]}\n";
    return kExitOk;
  }

  int Members(const std::vector<std::string>& args) {
    if (args.size() > 1) return Usage("members takes one PATH");
    const std::string path = args.empty() ? std::string(binding_.roots->RootName()) : args[0];
    std::vector<Statement> parsed;
    SyntaxError syntax;
    if (!ParseStatements(path, &parsed, &syntax)) {
      err_ << "ovractl: members: " << FormatSyntaxError(path, syntax) << "\n";
      return kExitUsage;
    }
    if (parsed.size() != 1 || parsed[0].kind != StatementKind::kExpression) {
      return Usage("members takes a path such as Display.Color");
    }
    Value value;
    EvalError error;
    if (!session_.Evaluate(*parsed[0].value, &value, &error)) return Failed("members " + path, error);
    ComPtr<IDispatch> object;
    if (value.variant->vt == VT_DISPATCH && value.variant->pdispVal) {
      object = ComPtr<IDispatch>(value.variant->pdispVal);
    }
    if (!object) {
      return Failed("members " + path, Plain("'" + path + "' is not an object", DISP_E_TYPEMISMATCH));
    }
    ComPtr<ITypeInfo> holder;
    const InterfaceDescription* description = DescribeObject(object.Get(), &holder);
    if (!description) {
      return Failed("members " + path,
                    Plain("'" + path + "' gives no type information", TYPE_E_ELEMENTNOTFOUND));
    }
    if (Json()) {
      out_ << MembersJson(*description) << "\n";
    } else {
      out_ << description->name << " " << FormatGuid(description->iid) << "\n";
      for (const MemberDescription& member : description->members) out_ << MemberLine(member) << "\n";
    }
    return kExitOk;
  }

  int Displays() {
    Value list;
    EvalError error;
    if (!Run("Display.GetConnectedDisplays()", &list, &error)) return Failed("displays", error);
    const VARIANT& v = *list.variant.Get();
    if (!(v.vt & VT_ARRAY) || !v.parray) {
      Value mask;
      std::string detail;
      if (Run("Display.Error", &mask, &error)) detail = " (Display.Error = " + FormatValue(mask, OutputFormat::kText) + ")";
      return Failed("displays", Plain("the connected displays could not be read" + detail +
                                          ServerProblems(),
                                      E_FAIL));
    }
    struct Row {
      std::string id, type, status, model, serial;
      ULONG id_value = 0;
    };
    std::vector<Row> rows;
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      Value element;
      element.type = {VT_DISPATCH, "IConnectedDisplays"};
      VARTYPE element_type = VT_EMPTY;
      SafeArrayGetVartype(v.parray, &element_type);
      if (element_type == VT_DISPATCH) {
        IDispatch* object = nullptr;
        SafeArrayGetElement(v.parray, &i, &object);
        element.variant->vt = VT_DISPATCH;
        element.variant->pdispVal = object;
      } else if (element_type == VT_VARIANT) {
        SafeArrayGetElement(v.parray, &i, element.variant.Get());
      }
      session_.Bind("connected_display", element);
      Row row;
      Value field;
      const std::string where = "displays (display " + std::to_string(i - lower + 1) + ")";
      if (!Run("connected_display.DisplayID", &field, &error)) return Failed(where, error);
      Variant id;
      if (SUCCEEDED(VariantChangeType(id.Get(), field.variant.Get(), 0, VT_UI4))) row.id_value = id->ulVal;
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(row.id_value));
      row.id = hex;
      if (!Run("connected_display.DisplayType", &field, &error)) return Failed(where, error);
      row.type = FormatValue(field, OutputFormat::kText);
      if (!Run("connected_display.Status", &field, &error)) return Failed(where, error);
      row.status = FormatValue(field, OutputFormat::kText);
      if (!Run("connected_display.DisplayModel", &field, &error)) return Failed(where, error);
      row.model = FormatValue(field, OutputFormat::kText);
      if (!Run("connected_display.DisplaySerialNumber", &field, &error)) return Failed(where, error);
      row.serial = FormatValue(field, OutputFormat::kText);
      rows.push_back(std::move(row));
    }
    if (Json()) {
      out_ << "{\"displays\": [";
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        out_ << (i ? ", " : "") << "{\"id\": " << r.id_value << ", \"type\": " << JsonQuote(r.type)
             << ", \"status\": " << JsonQuote(r.status) << ", \"model\": " << JsonQuote(r.model)
             << ", \"serial\": " << JsonQuote(r.serial) << "}";
      }
      out_ << "]}\n";
      return kExitOk;
    }
    std::vector<std::vector<std::string>> table = {{"ID", "TYPE", "STATUS", "MODEL", "SERIAL"}};
    for (const Row& r : rows) table.push_back({r.id, r.type, r.status, r.model, r.serial});
    std::vector<std::size_t> widths(5, 0);
    for (const auto& line : table) {
      for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
    }
    for (const auto& line : table) {
      std::string text;
      for (std::size_t c = 0; c < line.size(); ++c) {
        text += line[c];
        if (c + 1 < line.size()) text += std::string(widths[c] - line[c].size() + 2, ' ');
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out_ << text << "\n";
    }
    return kExitOk;
  }

  int Status() {
    if (!binding_.control) return NoControl();
    ServerInfo info;
    HRESULT hr = binding_.control->Info(/*start=*/true, &info);
    if (FAILED(hr)) return ControlFailed("status", hr);
    std::vector<std::string> lines;
    hr = binding_.control->StatusLines(&lines);
    if (FAILED(hr)) return ControlFailed("status", hr);
    // A driver component that reads no machine profile says what it reads instead.
    const bool profile_source = info.driver_source.empty();
    const std::string profile = !profile_source ? info.driver_source
                                : info.machine_profile.empty() ? "built-in" : info.machine_profile;
    const std::string driver = info.driver_component.empty() ? "none registered" : info.driver_component;
    if (Json()) {
      out_ << "{\"server\": {\"pid\": " << info.pid << ", \"version\": " << JsonQuote(info.version)
           << ", \"started\": " << JsonQuote(LocalTime(info.start_time))
           << (profile_source ? ", \"machine_profile\": " : ", \"driver_source\": ") << JsonQuote(profile)
           << ", \"driver_component\": " << JsonQuote(driver) << ", \"log\": " << JsonQuote(info.log_file)
           << ", \"last_errors\": [";
      for (std::size_t i = 0; i < info.recent_errors.size(); ++i) {
        out_ << (i ? ", " : "") << JsonQuote(info.recent_errors[i]);
      }
      out_ << "]}, \"status\": [";
      for (std::size_t i = 0; i < lines.size(); ++i) out_ << (i ? ", " : "") << JsonQuote(lines[i]);
      out_ << "]}\n";
    } else {
      out_ << "process: " << info.pid << "\n"
           << "version: " << info.version << "\n"
           << "started: " << LocalTime(info.start_time) << "\n"
           << (profile_source ? "machine profile: " + profile : profile) << "\n"
           << "driver component: " << driver << "\n"
           << "log: " << (info.log_file.empty() ? "none" : info.log_file) << "\n"
           << "last errors:" << (info.recent_errors.empty() ? " none" : "") << "\n";
      for (const std::string& line : info.recent_errors) out_ << "  " << line << "\n";
      out_ << "status window:\n";
      for (const std::string& line : lines) out_ << "  " << line << "\n";
    }
    return kExitOk;
  }

  // Warns when the running server's machine profile is not the one
  // OVRA_MACHINE names now: the server reads it once, when it starts.
  void CheckMachineProfile() {
    if (!binding_.control || !session_.connected()) return;
    ServerInfo info;
    if (FAILED(binding_.control->Info(/*start=*/false, &info))) return;
    if (!info.driver_source.empty()) return;
    std::string wanted;
    if (const char* machine = std::getenv("OVRA_MACHINE"); machine && *machine) {
      std::error_code ignored;
      wanted = std::filesystem::absolute(machine, ignored).lexically_normal().string();
    }
    if (wanted == info.machine_profile) return;
    auto describe = [](const std::string& profile) {
      return profile.empty() ? std::string("the built-in machine") : "the machine profile " + profile;
    };
    out_.flush();
    err_ << "ovractl: warning: the running server (pid " << info.pid << ") uses "
         << describe(info.machine_profile) << ", not " << describe(wanted)
         << " (OVRA_MACHINE); it is read when the server starts: run 'ovractl shutdown' first\n";
  }

  int Shutdown() {
    if (!binding_.control) return NoControl();
    HRESULT hr = binding_.control->PostOkCommand();
    if (FAILED(hr)) return ControlFailed("shutdown", hr);
    return Done();
  }

  int Notify(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("notify takes device-change or display-change");
    ServerNotification notification;
    if (args[0] == "device-change") {
      notification = ServerNotification::kDeviceChange;
    } else if (args[0] == "display-change") {
      notification = ServerNotification::kDisplayChange;
    } else {
      return Usage("unknown notification '" + args[0] + "' (device-change or display-change)");
    }
    if (!binding_.control) return NoControl();
    HRESULT hr = binding_.control->Notify(notification);
    if (FAILED(hr)) return ControlFailed("notify " + args[0], hr);
    return Done();
  }

  // The checks after a command that talked to the server.
  int Finish(int code) {
    CheckMachineProfile();
    return code;
  }

  int Usage(const std::string& message) {
    err_ << "ovractl: " << message << "\n" << "Try 'ovractl --help'.\n";
    return kExitUsage;
  }

 private:
  bool Json() const { return format_ == OutputFormat::kJson; }

  static EvalError Plain(std::string message, HRESULT hr) {
    EvalError error;
    error.message = std::move(message);
    error.hr = hr;
    return error;
  }

  // A message on standard error, after the results printed so far.
  void Report(const std::string& message) {
    out_.flush();
    err_ << "ovractl: " << message << "\n";
  }

  // What the server's log says went wrong lately, for a failure that may come
  // from there ("; the server reports: ..."); empty when it says nothing.
  std::string ServerProblems() {
    if (!binding_.control) return {};
    ServerInfo info;
    if (FAILED(binding_.control->Info(/*start=*/false, &info))) return {};
    if (info.recent_errors.empty()) return {};
    std::string text = "; the server reports:";
    for (const std::string& line : info.recent_errors) text += "\n  " + line;
    if (!info.log_file.empty()) text += "\n  (server log: " + info.log_file + ")";
    return text;
  }

  // Evaluates one statement of this tool's own making.
  bool Run(std::string_view text, Value* value, EvalError* error) {
    std::vector<Statement> parsed;
    SyntaxError syntax;
    if (!ParseStatements(text, &parsed, &syntax) || parsed.size() != 1) {
      *error = Plain("internal statement does not parse: " + std::string(text), E_UNEXPECTED);
      return false;
    }
    StatementResult result;
    if (!session_.Execute(parsed[0], &result, error)) {
      error->message = std::string(text) + ": " + error->message;
      return false;
    }
    *value = std::move(result.value);
    return true;
  }

  // The error's message, and for a failure to reach the server what the
  // client library knows of it (which server, what it said) unless it is there.
  std::string Explained(const EvalError& error) const {
    if (!IsTransportFailure(error.hr)) return error.message;
    const std::string detail = binding_.roots->LastFailure();
    if (detail.empty() || error.message.find(detail) != std::string::npos) return error.message;
    return error.message + ": " + detail;
  }

  int Failed(const std::string& what, const EvalError& error) {
    const std::string message = what + ": " + Explained(error);
    if (Json()) out_ << "{\"error\": " << ErrorJson(error, "", message) << "}\n";
    Report(message);
    return ExitFor(error);
  }

  int NoControl() {
    err_ << "ovractl: server control not available\n";
    return kExitUnreachable;
  }

  int ControlFailed(const std::string& what, HRESULT hr) {
    EvalError error;
    error.hr = hr;
    error.message = FormatHResult(hr);
    const std::string detail = binding_.control->LastFailure();
    if (!detail.empty()) error.message += ": " + detail;
    error.kind = IsTransportFailure(hr) ? EvalError::Kind::kUnreachable : EvalError::Kind::kFailed;
    return Failed(what, error);
  }

  int Done() {
    out_ << (Json() ? "{\"ok\": true}" : "ok") << "\n";
    return kExitOk;
  }

  static std::string_view DirectionName(ParamDirection direction) {
    switch (direction) {
      case ParamDirection::kIn: return "in";
      case ParamDirection::kOut: return "out";
      case ParamDirection::kInOut: return "in, out";
      case ParamDirection::kRetval: return "out, retval";
    }
    return "?";
  }

  static std::string MemberLine(const MemberDescription& member) {
    std::string dispid = std::to_string(member.dispid);
    std::string kind(MemberKindName(member.kind));
    std::string line = std::string(dispid.size() < 4 ? 4 - dispid.size() : 0, ' ') + dispid + "  " + kind +
                       std::string(kind.size() < 10 ? 10 - kind.size() : 0, ' ') + " " +
                       std::string(member.name) + "(";
    std::string retval;
    bool first = true;
    for (const ParamDescription& param : member.params) {
      if (param.direction == ParamDirection::kRetval) {
        retval = FormatType(param.type);
        continue;
      }
      if (!first) line += ", ";
      first = false;
      line += "[" + std::string(DirectionName(param.direction)) + "] " + FormatType(param.type) + " " + param.name;
    }
    line += ")";
    if (!retval.empty()) line += " -> " + retval;
    return line;
  }

  static std::string MembersJson(const InterfaceDescription& description) {
    std::string out = "{\"interface\": " + JsonQuote(description.name) +
                      ", \"iid\": " + JsonQuote(FormatGuid(description.iid)) + ", \"members\": [";
    for (std::size_t i = 0; i < description.members.size(); ++i) {
      const MemberDescription& member = description.members[i];
      out += std::string(i ? ", " : "") + "{\"dispid\": " + std::to_string(member.dispid) +
             ", \"kind\": " + JsonQuote(MemberKindName(member.kind)) + ", \"name\": " + JsonQuote(member.name) +
             ", \"params\": [";
      for (std::size_t p = 0; p < member.params.size(); ++p) {
        const ParamDescription& param = member.params[p];
        out += std::string(p ? ", " : "") + "{\"name\": " + JsonQuote(param.name) +
               ", \"type\": " + JsonQuote(FormatType(param.type)) +
               ", \"direction\": " + JsonQuote(DirectionName(param.direction)) + "}";
      }
      out += "]}";
    }
    return out + "]}";
  }

  std::ostream& out_;
  std::ostream& err_;
  const ClientBinding& binding_;
  OutputFormat format_;
  Session session_;
};

}  // namespace

std::string OvractlUsage() { return std::string(kUsage); }

int RunOvractl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ClientBinding& binding) {
  OutputFormat format = OutputFormat::kText;
  std::size_t next = 0;
  for (; next < args.size(); ++next) {
    const std::string& arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    if (arg == "--json") {
      format = OutputFormat::kJson;
    } else if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
      std::string value;
      if (arg != "--timeout") {
        value = arg.substr(10);
      } else if (next + 1 < args.size()) {
        value = args[++next];
      }
      const std::optional<int> timeout_ms = ParseTimeout(value);
      if (!timeout_ms) {
        err << "ovractl: --timeout takes a number of seconds (0 waits for ever), not '" << value
            << "'\nTry 'ovractl --help'.\n";
        return kExitUsage;
      }
      if (binding.set_timeout) binding.set_timeout(*timeout_ms == 0 ? -1 : *timeout_ms);
    } else if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return kExitOk;
    } else if (arg == "--version") {
      const TypeLibrary& library = OvraSdkTypeLibrary();
      out << "ovractl " OVRA_VERSION " (" << library.name << " " << library.major_version << "."
          << library.minor_version << ")\n";
      return kExitOk;
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      err << "ovractl: unknown option '" << arg << "'\nTry 'ovractl --help'.\n";
      return kExitUsage;
    } else {
      break;
    }
  }
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  Command command(out, err, binding, format);
  if (rest.empty()) return command.Usage("no statement given");
  const std::string verb = rest.front();
  std::vector<std::string> operands(rest.begin() + 1, rest.end());
  if (verb == "members") return command.Finish(command.Members(operands));
  if (verb == "displays" || verb == "status" || verb == "shutdown") {
    if (!operands.empty()) return command.Usage(verb + " takes no arguments");
    if (verb == "displays") return command.Finish(command.Displays());
    if (verb == "status") return command.Status();
    return command.Shutdown();
  }
  if (verb == "notify") return command.Notify(operands);
  return command.Finish(command.Statements(rest));
}

}  // namespace ovra::script
