// members, displays, status, shutdown and notify.
#include <cstdio>
#include <ctime>

#include "com/guid.h"
#include "com/hresult.h"
#include "tools/script/desktop_reader.h"
#include "tools/script/parser.h"
#include "tools/script/type_lookup.h"
#include "tools/script/verbs.h"

namespace ovra::script {
namespace {

// Carries out the ovractl commands that inspect objects and displays or deal with the server
// itself. Each verb checks its operands first, then does its work through the context, writes text
// or JSON to the context's output and returns an exit code. MembersVerb evaluates a path in the
// session and prints the type description of the object it finds, while DisplaysVerb reads through
// DesktopReader. Status, shutdown and notify go through the binding's ServerControl and end with
// NoControl when none is installed. Times are shown in the local zone of the machine running the
// command.
std::string LocalTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Used for both the text listing and JSON, so the two show the same words. The final return covers
// a value outside the enumeration.
std::string_view DirectionName(ParamDirection direction) {
  switch (direction) {
    case ParamDirection::kIn:
      return "in";
    case ParamDirection::kOut:
      return "out";
    case ParamDirection::kInOut:
      return "in, out";
    case ParamDirection::kRetval:
      return "out, retval";
  }
  return "?";
}

// Builds one listing line: dispid, kind, name, parameters, and the return type after an arrow. The
// retval parameter is moved out of the parentheses, so a member reads like a function.
std::string MemberLine(const MemberDescription& member) {
  std::string dispid = std::to_string(member.dispid);
  std::string kind(MemberKindName(member.kind));
  // Dispids are right-aligned to 4 characters and kinds padded to 10. The size tests keep the
  // unsigned subtraction from wrapping: dispid 12 gets two spaces, 61440 gets none.
  std::string line = std::string(dispid.size() < 4 ? 4 - dispid.size() : 0, ' ') + dispid + "  " +
                     kind + std::string(kind.size() < 10 ? 10 - kind.size() : 0, ' ') + " " +
                     std::string(member.name) + "(";
  std::string retval;
  bool first = true;
  for (const ParamDescription& param : member.params) {
    // Skipped before first is cleared, so a retval in any position leaves no stray comma.
    if (param.direction == ParamDirection::kRetval) {
      retval = FormatType(param.type);
      continue;
    }
    if (!first) line += ", ";
    first = false;
    line += "[" + std::string(DirectionName(param.direction)) + "] " + FormatType(param.type) +
            " " + param.name;
  }
  line += ")";
  if (!retval.empty()) line += " -> " + retval;
  return line;
}

// Unlike MemberLine, keeps the retval among the params, where its direction marks it.
std::string MembersJson(const InterfaceDescription& description) {
  std::string out = "{\"interface\": " + JsonQuote(description.name) +
                    ", \"iid\": " + JsonQuote(FormatGuid(description.iid)) + ", \"members\": [";
  for (std::size_t i = 0; i < description.members.size(); ++i) {
    const MemberDescription& member = description.members[i];
    // The explicit std::string is needed because both operands would otherwise be character
    // pointers, which cannot be added.
    out += std::string(i ? ", " : "") + "{\"dispid\": " + std::to_string(member.dispid) +
           ", \"kind\": " + JsonQuote(MemberKindName(member.kind)) +
           ", \"name\": " + JsonQuote(member.name) + ", \"params\": [";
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

}  // namespace

int MembersVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() > 1) return context.Usage("members takes one PATH");
  // Without an operand the root object itself is described.
  const std::string path =
      args.operands.empty() ? std::string(context.binding().roots->RootName()) : args.operands[0];
  std::vector<Statement> parsed;
  SyntaxError syntax;
  if (!ParseStatements(path, &parsed, &syntax)) {
    context.Report("members: " + FormatSyntaxError(path, syntax));
    return kExitUsage;
  }
  // The parser accepts whole statements, so anything but a single expression is turned away here,
  // before evaluation could run it.
  if (parsed.size() != 1 || parsed[0].kind != StatementKind::kExpression) {
    return context.Usage("members takes a path such as Display.Color");
  }
  Value value;
  EvalError error;
  if (!context.session().Evaluate(*parsed[0].value, &value, &error))
    return context.Failed("members " + path, error);
  ComPtr<IDispatch> object;
  // A null object pointer is treated like a number or string: object stays empty and the path is
  // reported as not an object.
  if (value.variant->vt == VT_DISPATCH && value.variant->pdispVal)
    object = ComPtr<IDispatch>(value.variant->pdispVal);
  if (!object) {
    return context.Failed(
        "members " + path,
        CommandContext::Plain("'" + path + "' is not an object", DISP_E_TYPEMISMATCH));
  }
  // Declared at this level so that the type information DescribeObject puts in it is held until
  // the last member has been printed.
  ComPtr<ITypeInfo> holder;
  const InterfaceDescription* description = DescribeObject(object.Get(), &holder);
  if (!description) {
    return context.Failed(
        "members " + path,
        CommandContext::Plain("'" + path + "' gives no type information", TYPE_E_ELEMENTNOTFOUND));
  }
  if (context.Json()) {
    context.out() << MembersJson(*description) << "\n";
  } else {
    context.out() << description->name << " " << FormatGuid(description->iid) << "\n";
    for (const MemberDescription& member : description->members)
      context.out() << MemberLine(member) << "\n";
  }
  return kExitOk;
}

int DisplaysVerb(CommandContext& context, const VerbArgs& args) {
  if (!args.operands.empty()) return context.Usage("displays takes no arguments");
  std::vector<ConnectedDisplay> displays;
  EvalError error;
  if (!DesktopReader(context).Connected(&displays, &error))
    return context.Failed("displays", error);
  if (context.Json()) {
    // The id is a plain decimal number here, while the table below shows it through HexId.
    context.out() << "{\"displays\": [";
    for (std::size_t i = 0; i < displays.size(); ++i) {
      const ConnectedDisplay& d = displays[i];
      context.out() << (i ? ", " : "") << "{\"id\": " << d.id << ", \"type\": " << JsonQuote(d.type)
                    << ", \"status\": " << JsonQuote(d.status)
                    << ", \"model\": " << JsonQuote(d.model)
                    << ", \"serial\": " << JsonQuote(d.serial) << "}";
    }
    context.out() << "]}\n";
    return kExitOk;
  }
  // The headings are the first row, so with no displays connected the table still prints them;
  // JSON gives an empty list.
  std::vector<std::vector<std::string>> table = {{"ID", "TYPE", "STATUS", "MODEL", "SERIAL"}};
  for (const ConnectedDisplay& d : displays)
    table.push_back({HexId(d.id), d.type, d.status, d.model, d.serial});
  context.out() << FormatTable(table);
  return kExitOk;
}

int StatusVerb(CommandContext& context, const VerbArgs& args) {
  if (!args.operands.empty()) return context.Usage("status takes no arguments");
  ServerControl* control = context.binding().control;
  if (!control) return context.NoControl();
  ServerInfo info;
  // With start true the request is not limited to a server that is already connected.
  HRESULT hr = control->Info(/*start=*/true, &info);
  if (FAILED(hr)) return context.ControlFailed("status", hr);
  std::vector<std::string> lines;
  // Both requests finish before anything is written, so a failure in the second leaves no partial
  // report on the output.
  hr = control->StatusLines(&lines);
  if (FAILED(hr)) return context.ControlFailed("status", hr);
  // A driver component that reads no machine profile says what it reads instead.
  const bool profile_source = info.driver_source.empty();
  // The driver's own source wins, then the machine profile's path, then the word built-in. The
  // same flag picks the JSON key, machine_profile or driver_source; in text a driver source stands
  // on its line without a label.
  const std::string profile = !profile_source                ? info.driver_source
                              : info.machine_profile.empty() ? "built-in"
                                                             : info.machine_profile;
  const std::string driver =
      info.driver_component.empty() ? "none registered" : info.driver_component;
  std::ostream& out = context.out();
  // The forms differ for missing values: an empty log path stays an empty string in JSON but reads
  // none in text, and an empty error list is [] against none.
  if (context.Json()) {
    out << "{\"server\": {\"pid\": " << info.pid << ", \"version\": " << JsonQuote(info.version)
        << ", \"started\": " << JsonQuote(LocalTime(info.start_time))
        << (profile_source ? ", \"machine_profile\": " : ", \"driver_source\": ")
        << JsonQuote(profile) << ", \"driver_component\": " << JsonQuote(driver)
        << ", \"log\": " << JsonQuote(info.log_file) << ", \"last_errors\": [";
    for (std::size_t i = 0; i < info.recent_errors.size(); ++i) {
      out << (i ? ", " : "") << JsonQuote(info.recent_errors[i]);
    }
    out << "]}, \"status\": [";
    for (std::size_t i = 0; i < lines.size(); ++i) out << (i ? ", " : "") << JsonQuote(lines[i]);
    out << "]}\n";
  } else {
    out << "process: " << info.pid << "\n"
        << "version: " << info.version << "\n"
        << "started: " << LocalTime(info.start_time) << "\n"
        << (profile_source ? "machine profile: " + profile : profile) << "\n"
        << "driver component: " << driver << "\n"
        << "log: " << (info.log_file.empty() ? "none" : info.log_file) << "\n"
        << "last errors:" << (info.recent_errors.empty() ? " none" : "") << "\n";
    for (const std::string& line : info.recent_errors) out << "  " << line << "\n";
    out << "status window:\n";
    for (const std::string& line : lines) out << "  " << line << "\n";
  }
  return kExitOk;
}

int ShutdownVerb(CommandContext& context, const VerbArgs& args) {
  if (!args.operands.empty()) return context.Usage("shutdown takes no arguments");
  ServerControl* control = context.binding().control;
  if (!control) return context.NoControl();
  HRESULT hr = control->PostOkCommand();
  if (FAILED(hr)) return context.ControlFailed("shutdown", hr);
  // S_FALSE is a success code, so FAILED lets it through and it needs its own test before Done.
  // Having no server to stop counts as success, with the same exit code.
  if (hr == S_FALSE) {
    context.out() << (context.Json() ? "{\"ok\": true, \"running\": false}"
                                     : "no server is running")
                  << "\n";
    return kExitOk;
  }
  return context.Done();
}

int NotifyVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() != 1)
    return context.Usage("notify takes device-change or display-change");
  const std::string& kind = args.operands[0];
  // Left unset because each branch below either assigns it or returns.
  ServerNotification notification;
  if (kind == "device-change") {
    notification = ServerNotification::kDeviceChange;
  } else if (kind == "display-change") {
    notification = ServerNotification::kDisplayChange;
  } else {
    // The word is checked before the control is looked up, so a misspelled one is reported as a
    // usage error even where no server control is installed.
    return context.Usage("unknown notification '" + kind + "' (device-change or display-change)");
  }
  ServerControl* control = context.binding().control;
  if (!control) return context.NoControl();
  HRESULT hr = control->Notify(notification);
  if (FAILED(hr)) return context.ControlFailed("notify " + kind, hr);
  return context.Done();
}

}  // namespace ovra::script
