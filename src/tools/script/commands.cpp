// The ovractl command line: options wherever they stand, the verbs, and
// statements.
#include "tools/script/commands.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "api/type_library.h"
#include "com/hresult.h"
#include "tools/script/parser.h"
#include "tools/script/type_lookup.h"
#include "tools/script/verbs.h"

namespace ovra::script {
namespace {

constexpr std::string_view kUsageHead = R"(usage: ovractl [OPTIONS] STATEMENT...
       ovractl [OPTIONS] VERB [ARGUMENTS]

Runs the statements in one session on a fresh Zendor root of the local server,
starting the server when it is not running, and prints each statement's value
on its own line (--json: one JSON document). A verb does an everyday job with
the statements a script would run.

Verbs (ovractl VERB --help tells more):
)";

constexpr std::string_view kUsageTail = R"(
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

Options (anywhere on the line; '--' ends them):
  --json              print one JSON document
  --strict            a statement that leaves a non-zero Error mask ends the run
                      with exit status 1, naming the mask's bits
  --timeout SECONDS   how long to wait for the server to answer a call, and for a
                      server to answer at all (default 30; 0 waits for ever)
  --no-pipeline       send each statement's calls on their own; by default the
                      calls of statements that need no earlier result go together
  --help, -h          print this help (after a verb: the verb's help)
  --version           print the version

Exit status: 0 success, 1 a statement failed, 2 usage or syntax error,
3 the server could not be reached or started.
)";

// A failure the server's log may explain: not one of a name, an argument or a
// value the statement got wrong.
bool MayComeFromTheServer(HRESULT hr) {
  // Dispatch errors share the upper half 0x8002. DISP_E_TYPEMISMATCH, 0x80020005, masks to this
  // constant and is left out; E_FAIL, 0x80004005, masks to 0x80000000 and counts as a possible
  // server failure.
  constexpr std::uint32_t kDispatchFacility = 0x80020000u;
  const auto code = static_cast<std::uint32_t>(hr);
  return FAILED(hr) && (code & 0xFFFF0000u) != kDispatchFacility && hr != E_INVALIDARG &&
         hr != REGDB_E_CLASSNOTREG;
}

// "2", "0.5", "30": seconds as milliseconds; nothing for what is not a
// non-negative number of at most a day.
std::optional<int> ParseTimeout(const std::string& text) {
  // Needed because strtod leaves end at the terminator of an empty text, which would then pass as
  // zero seconds.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // A leftover character, as in 2s, leaves *end non-zero. The finite test catches nan, which both
  // range comparisons would let through. The upper limit keeps the result at 86,400,000 ms or
  // less, which fits an int.
  if (*end != 0 || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) return std::nullopt;
  return static_cast<int>(std::lround(seconds * 1000));
}

// "--json", "-h": an option; "-3" and "-0x10" are numbers, statements.
bool LooksLikeOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  return arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1]));
}

// The calls after which a refused request leaves its reason in the server's log.
bool MayBeRefused(const Statement& statement) {
  const Expr* expr = statement.value.get();
  if (!expr || expr->kind != ExprKind::kCall || !expr->object ||
      expr->object->kind != ExprKind::kMember) {
    return false;
  }
  for (std::string_view name : {"Set", "AddCustomMode", "AddCustomTiming", "RemoveCustomModes"}) {
    if (NamesEqual(expr->object->text, name)) return true;
  }
  return false;
}

// A path of names and members only: evaluating it again has no effect of its own.
bool IsPlainPath(const Expr& expr) {
  if (expr.kind == ExprKind::kName) return true;
  return expr.kind == ExprKind::kMember && expr.object && IsPlainPath(*expr.object);
}

std::string PathText(const Expr& expr) {
  if (expr.kind == ExprKind::kName) return expr.text;
  return PathText(*expr.object) + "." + expr.text;
}

std::string MaskText(const Value& mask) { return FormatValue(mask, OutputFormat::kText); }

// Statements queued at most, and calls, before they are sent: the memory of
// a run stays bounded whatever its length, and a unit's replies stay far
// below a frame's maximum payload (a reply that does not fit is lost).
constexpr std::size_t kMostQueued = 256;
// The most text whose parses a run keeps from checking them to running them.
constexpr std::size_t kMostKeptText = 64 * 1024;

class StatementRun {
 public:
  StatementRun(CommandContext& context, bool strict, bool pipeline)
      : context_(context), strict_(strict), pipeline_(pipeline) {}

  // Every argument's syntax and names are checked before any statement runs.
  // A short command line keeps those parses to run; a long one is parsed
  // again as it runs, so a run's memory does not grow with its length. The
  // results are written as they come.
  int Run(const std::vector<std::string>& texts) {
    std::ostream& out = context_.out();
    std::size_t text_size = 0;
    for (const std::string& text : texts) text_size += text.size();
    const bool keep = text_size <= kMostKeptText;
    std::vector<std::shared_ptr<const std::vector<Statement>>> kept;
    std::size_t count = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // A script that repeats an argument is not parsed again for each copy.
      if (i > 0 && texts[i] == texts[i - 1]) {
        if (keep) kept.push_back(kept.back());
        continue;
      }
      auto parsed = std::make_shared<std::vector<Statement>>();
      SyntaxError syntax;
      bool checked = ParseStatements(texts[i], parsed.get(), &syntax);
      for (std::size_t k = 0; checked && k < parsed->size(); ++k)
        checked = CheckNames((*parsed)[k], &syntax);
      if (!checked) {
        const std::string message =
            "argument " + std::to_string(i + 1) + ": " + FormatSyntaxError(texts[i], syntax);
        context_.Report(message);
        if (context_.Json()) {
          EvalError error = CommandContext::Plain(message, E_INVALIDARG);
          out << "{\"results\": [], \"error\": "
              << ErrorJson(error,
                           "\"argument\": " + std::to_string(i + 1) +
                               ", \"column\": " + std::to_string(syntax.column) +
                               ", \"source\": " + JsonQuote(texts[i]) + ", ",
                           "argument " + std::to_string(i + 1) + ": column " +
                               std::to_string(syntax.column) + ": " + syntax.message)
              << "}\n";
        }
        return kExitUsage;
      }
      count += parsed->size();
      if (keep) kept.push_back(std::move(parsed));
    }
    if (count == 0) return context_.Usage("no statement given");

    if (context_.Json()) out << "{\"results\": [";
    // Queued statements keep the parse of their argument alive.
    std::shared_ptr<const std::vector<Statement>> statements;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (keep) {
        statements = kept[i];
      } else if (i == 0 || texts[i] != texts[i - 1]) {
        auto fresh = std::make_shared<std::vector<Statement>>();
        SyntaxError ignored;
        ParseStatements(texts[i], fresh.get(), &ignored);
        statements = std::move(fresh);
      }
      for (const Statement& statement : *statements) {
        if (const int code = Step(statement, statements); code != kExitOk) return code;
      }
    }
    if (const int code = Drain(); code != kExitOk) return code;
    if (context_.Json()) out << "]}\n";
    return kExitOk;
  }

 private:
  struct Queued {
    std::shared_ptr<const std::vector<Statement>> parse;
    const Statement* statement = nullptr;
    int number = 0;
  };

  // Queues the statement when it can wait for its value (Session::Queue);
  // otherwise runs what is queued, then the statement on its own.
  int Step(const Statement& statement, const std::shared_ptr<const std::vector<Statement>>& parse) {
    Session& session = context_.session();
    // A call that may be refused reads the server's log before and after.
    if (pipeline_ && !watching_log_ && !MayBeRefused(statement)) {
      QueuedStatement queued;
      if (session.Queue(statement, &queued)) {
        queued_.push_back({parse, &statement, ++number_});
        if (AnswerFirst(statement, queued) || session.queued_calls() >= kMostQueued ||
            session.queued_statements() >= kMostQueued)
          return Drain();
        return kExitOk;
      }
    }
    if (const int code = Drain(); code != kExitOk) return code;
    return Execute(statement);
  }

  // What happens after a statement that asks the server more, or that may end
  // the run, by its value: no later statement's call may go before that.
  bool AnswerFirst(const Statement& statement, const QueuedStatement& queued) const {
    if (!queued.prints_alone) return true;
    const bool mask = queued.type.codes != nullptr;
    const bool call = statement.kind != StatementKind::kAssign && statement.value &&
                      statement.value->kind == ExprKind::kCall;
    if (!driver_checked_ && (mask || call)) return true;  // MayBlameTheDisplay
    return strict_ && (mask || ChecksReceiverError(statement));
  }

  // Runs the queued statements' calls and finishes each in turn.
  int Drain() {
    if (queued_.empty()) return kExitOk;
    std::vector<QueuedOutcome> outcomes;
    context_.session().Flush(&outcomes);
    const std::vector<Queued> queued = std::move(queued_);
    queued_.clear();
    for (std::size_t k = 0; k < queued.size(); ++k) {
      number_ = queued[k].number;
      const QueuedOutcome& outcome = outcomes[k];
      if (outcome.state == QueuedOutcome::State::kNotRun) break;
      const int code = Finish(*queued[k].statement, outcome.state == QueuedOutcome::State::kDone,
                              outcome.result, outcome.error);
      if (code != kExitOk) return code;
    }
    return kExitOk;
  }

  int Execute(const Statement& statement) {
    ++number_;
    if (MayBeRefused(statement) && context_.session().connected()) {
      log_before_ = context_.RecentErrors();
      watching_log_ = true;
    }
    StatementResult result;
    EvalError error;
    const bool ok = context_.session().Execute(statement, &result, &error);
    return Finish(statement, ok, result, error);
  }

  int Finish(const Statement& statement, bool ok, const StatementResult& result, EvalError error) {
    if (!ok) {
      if (error.kind == EvalError::Kind::kFailed && MayComeFromTheServer(error.hr)) {
        error.message += context_.ServerProblems();
      }
      if (number_ == 1 && error.hr == DISP_E_UNKNOWNNAME && statement.value &&
          statement.value->kind == ExprKind::kName) {
        error.message += VerbSuggestion(statement.value->text);
      }
      return Fail(statement, error);
    }
    if (MayBlameTheDisplay(statement, result) && DriverAnswersNoCall()) {
      return Fail(statement, CommandContext::Plain(
                                 "the driver component answers no call, so the display ID is not "
                                 "to blame: 0x80004003 E_POINTER (the driver service was not "
                                 "obtained)" +
                                     context_.ServerProblems(),
                                 E_POINTER));
    }
    // After a call that may be refused, the next mask brings what the call
    // logged: a driver that refuses without a bit of its own (a custom mode
    // "not supported") shows that way too.
    std::vector<std::string> reasons;
    if (result.has_value && watching_log_ && result.value.type.codes) {
      watching_log_ = false;
      reasons = NewLogLines(log_before_, context_.RecentErrors());
    }
    Print(statement, result, reasons);
    if (strict_) return CheckStrict(statement, result);
    return kExitOk;
  }

  void Print(const Statement& statement, const StatementResult& result,
             const std::vector<std::string>& reasons) {
    std::ostream& out = context_.out();
    if (context_.Json()) {
      std::string item = FormatResultJson(statement.source, result);
      if (!reasons.empty()) {
        item.pop_back();
        item += ", \"reasons\": [";
        for (std::size_t i = 0; i < reasons.size(); ++i)
          item += (i ? ", " : "") + JsonQuote(reasons[i]);
        item += "]}";
      }
      out << (printed_ ? ", " : "") << item;
    } else {
      out << FormatResultText(result);
      // What the driver or display server said when it refused the request.
      for (const std::string& reason : reasons) out << "\n  " << reason;
      out << "\n";
      // A terminal sees each line when it is ready; a pipe or file gets whole buffers.
      if (context_.binding().interactive) out.flush();
    }
    printed_ = true;
  }

  // --strict: the statement's own value, or the Error of the object whose
  // method it called, must be 0.
  int CheckStrict(const Statement& statement, const StatementResult& result) {
    if (result.has_value && NonZeroMask(result.value)) {
      return Fail(statement,
                  CommandContext::Plain(
                      "the Error mask is " + MaskText(result.value) + " (--strict)", E_FAIL));
    }
    if (!ChecksReceiverError(statement)) return kExitOk;
    const Expr* expr = statement.value.get();
    const std::string receiver = PathText(*expr->object->object);
    Value receiver_value;
    EvalError error;
    if (!context_.Run(receiver, &receiver_value, &error)) return kExitOk;
    IDispatch* object =
        receiver_value.variant->vt == VT_DISPATCH ? receiver_value.variant->pdispVal : nullptr;
    ComPtr<ITypeInfo> holder;
    const InterfaceDescription* description = object ? DescribeObject(object, &holder) : nullptr;
    const bool has_error =
        description && std::any_of(description->members.begin(), description->members.end(),
                                   [](const MemberDescription& m) { return m.name == "Error"; });
    Value mask;
    if (!has_error || !context_.Run(receiver + ".Error", &mask, &error) || !NonZeroMask(mask))
      return kExitOk;
    return Fail(statement,
                CommandContext::Plain(
                    "left " + receiver + ".Error = " + MaskText(mask) + " (--strict)", E_FAIL));
  }

  // --strict reads the Error of the object whose method the statement called.
  static bool ChecksReceiverError(const Statement& statement) {
    const Expr* expr = statement.value.get();
    return statement.kind == StatementKind::kExpression && expr && expr->kind == ExprKind::kCall &&
           expr->object->kind == ExprKind::kMember && IsPlainPath(*expr->object->object);
  }

  // Empty, null, or an array that is not there.
  static bool IsNothing(const Value& value) {
    const VARIANT& v = *value.variant.Get();
    return v.vt == VT_EMPTY || v.vt == VT_NULL ||
           ((v.vt & VT_ARRAY) && !(v.vt & VT_BYREF) && !v.parray);
  }

  // A call that gave nothing, or a mask that blames the display ID: what a
  // server whose driver component did not load answers to everything.
  static bool MayBlameTheDisplay(const Statement& statement, const StatementResult& result) {
    if (!result.has_value) return false;
    if (IsNothing(result.value) && statement.value && statement.value->kind == ExprKind::kCall)
      return true;
    for (const std::string& name : MaskNames(result.value)) {
      if (name.ends_with("INVALID_DISPLAY_ID")) return true;
    }
    return false;
  }

  // Whether a fresh Display object cannot read the connected displays: the
  // driver component did not load (a broken machine profile, say). Asked once
  // per run, of an object of its own, so the script's objects keep their masks.
  bool DriverAnswersNoCall() {
    if (!driver_checked_) {
      driver_checked_ = true;
      Value list;
      ULONG mask = 0;
      EvalError ignored;
      driver_broken_ =
          context_.Run("ovractl_driver_probe = new Display", &ignored) &&
          context_.Run("ovractl_driver_probe.GetConnectedDisplays()", &list, &ignored) &&
          IsNothing(list) && context_.RunULong("ovractl_driver_probe.Error", &mask, &ignored) &&
          (mask & 1) != 0;
    }
    return driver_broken_;
  }

  static bool NonZeroMask(const Value& value) {
    if (!value.type.codes) return false;
    Variant mask;
    return SUCCEEDED(VariantChangeType(mask.Get(), value.variant.Get(), 0, VT_UI4)) &&
           mask->ulVal != 0;
  }

  static std::string VerbSuggestion(const std::string& name) {
    std::vector<std::string_view> names;
    for (const Verb& verb : Verbs()) names.push_back(verb.name);
    const std::string closest = ClosestName(name, names);
    return closest.empty() ? std::string() : "; did you mean 'ovractl " + closest + "'?";
  }

  int Fail(const Statement& statement, const EvalError& error) {
    const std::string message = "statement " + std::to_string(number_) + " (" + statement.source +
                                "): " + context_.Explained(error);
    if (context_.Json()) {
      context_.out() << "], \"error\": "
                     << ErrorJson(error,
                                  "\"statement\": " + std::to_string(number_) +
                                      ", \"source\": " + JsonQuote(statement.source) + ", ",
                                  message)
                     << "}\n";
    }
    context_.Report(message);
    return ExitFor(error);
  }

  CommandContext& context_;
  const bool strict_;
  const bool pipeline_;
  std::vector<Queued> queued_;
  int number_ = 0;
  bool printed_ = false;
  bool watching_log_ = false;
  bool driver_checked_ = false;
  bool driver_broken_ = false;
  std::vector<std::string> log_before_;
};

// Warns when the running server's machine profile is not the one
// OVRA_MACHINE names now: the server reads it once, when it starts. Without
// OVRA_MACHINE nothing is asked of the server: a run that names no profile
// costs no round trip for it.
void CheckMachineProfile(CommandContext& context) {
  ServerControl* control = context.binding().control;
  const char* machine = std::getenv("OVRA_MACHINE");
  if (!control || !context.session().connected() || !machine || !*machine) return;
  ServerInfo info;
  if (FAILED(control->Info(/*start=*/false, &info))) return;
  if (!info.driver_source.empty()) return;
  std::error_code ignored;
  const std::string wanted =
      std::filesystem::absolute(machine, ignored).lexically_normal().string();
  if (wanted == info.machine_profile) return;
  auto describe = [](const std::string& profile) {
    return profile.empty() ? std::string("the built-in machine") : "the machine profile " + profile;
  };
  context.Report(
      "warning: the running server (pid " + std::to_string(info.pid) + ") uses " +
      describe(info.machine_profile) + ", not " + describe(wanted) +
      " (OVRA_MACHINE); it is read when the server starts: run 'ovractl shutdown' first");
}

// The options of the whole command line, wherever they stand.
struct CommandLine {
  OutputFormat format = OutputFormat::kText;
  bool strict = false;
  bool pipeline = true;
  bool help = false;
  bool version = false;
  std::vector<std::string> rest;  // the verb or statements, and the verb's own options
};

// False with *message for a bad --timeout.
bool TakeGlobalOptions(const std::vector<std::string>& args, const ClientBinding& binding,
                       CommandLine* line, std::string* message) {
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || !LooksLikeOption(arg)) {
      line->rest.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      line->rest.push_back(arg);
    } else if (arg == "--json") {
      line->format = OutputFormat::kJson;
    } else if (arg == "--strict") {
      line->strict = true;
    } else if (arg == "--no-pipeline") {
      line->pipeline = false;
    } else if (arg == "--help" || arg == "-h") {
      line->help = true;
    } else if (arg == "--version") {
      line->version = true;
    } else if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
      std::string value;
      if (arg != "--timeout") {
        value = arg.substr(10);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      const std::optional<int> timeout_ms = ParseTimeout(value);
      if (!timeout_ms) {
        *message = "--timeout takes a number of seconds (0 waits for ever), not '" + value + "'";
        return false;
      }
      if (binding.set_timeout) binding.set_timeout(*timeout_ms == 0 ? -1 : *timeout_ms);
    } else {
      line->rest.push_back(arg);  // a verb's option, or unknown
    }
  }
  return true;
}

// A verb's options and operands; false with *message for an unknown option or
// a missing value.
bool ParseVerbArgs(const Verb& verb, const std::vector<std::string>& args, VerbArgs* parsed,
                   std::string* message) {
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    if (options_end || !LooksLikeOption(arg)) {
      parsed->operands.push_back(arg);
      continue;
    }
    const VerbOption* option = nullptr;
    for (const VerbOption& candidate : verb.options) {
      if (candidate.name == arg) option = &candidate;
    }
    if (!option) {
      std::vector<std::string_view> names;
      for (const VerbOption& candidate : verb.options) names.push_back(candidate.name);
      *message = std::string(verb.name) + ": unknown option '" + arg + "'";
      if (const std::string closest = ClosestName(arg, names); !closest.empty()) {
        *message += "; did you mean '" + closest + "'?";
      }
      return false;
    }
    std::vector<std::string> values;
    for (int k = 0; k < option->values; ++k) {
      if (i + 1 >= args.size()) {
        *message = std::string(verb.name) + ": " + arg + " takes " +
                   std::to_string(option->values) + (option->values == 1 ? " value" : " values");
        return false;
      }
      values.push_back(args[++i]);
    }
    parsed->options.emplace_back(arg, std::move(values));
  }
  return true;
}

std::string VerbHelp(const Verb& verb) {
  return "usage: ovractl [--json] " + std::string(verb.synopsis) + "\n\n" + std::string(verb.help);
}

}  // namespace

const std::vector<std::string>* VerbArgs::Last(std::string_view name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"modes",
       "modes [ID]",
       "The mode table of one display, or of every connected display: each resolution with\n"
       "its refresh rates, '*' on the current mode and '+' on the preferred one (the\n"
       "EDID's first detailed timing); 'i' after a resolution marks an interlaced mode,\n"
       "'custom' a custom mode. Read with Display.ModeList.GetSupportedModesFor(ID).\n",
       {},
       &ModesVerb},
      {"layout",
       "layout [extend|clone|single ID... [OPTIONS]]",
       "Without arguments: the desktop as a table (display, source, position, mode,\n"
       "rotation, primary) and a small picture of the arrangement.\n"
       "  layout single ID            ID alone on the desktop\n"
       "  layout clone ID ID [ID]     one desktop shown on every display\n"
       "  layout extend ID ID [ID]    one desktop per display, side by side in the order given\n"
       "Options:\n"
       "  --primary ID                the primary display (default: the first given)\n"
       "  --right-of ID, --left-of ID, --above ID, --below ID\n"
       "                              extend: the other displays, in a row, on that side of ID\n"
       "  --mode ID WxH@R             the mode of display ID (\"1920x1080@60\", "
       "\"1920x1080i@60\");\n"
       "                              default: its current mode, else its preferred one\n"
       "The new desktop is applied with Display.Configuration.Set(); a refusal prints the\n"
       "Error mask and the reason the driver gave.\n",
       {{"--primary", 1},
        {"--right-of", 1},
        {"--left-of", 1},
        {"--above", 1},
        {"--below", 1},
        {"--mode", 2}},
       &LayoutVerb},
      {"caps",
       "caps ID",
       "The monitor's DDC/CI capability string, read over Display.DataChannel.Bus, and\n"
       "what it says: type, model, MCCS version, commands, and each VCP code with its\n"
       "standard name and the values it allows.\n",
       {},
       &CapsVerb},
      {"getvcp",
       "getvcp ID CODE|NAME",
       "The current and maximum value of a VCP feature (0x10 or brightness), read with one\n"
       "get VCP feature exchange over Display.DataChannel.Bus.\n",
       {},
       &GetVcpVerb},
      {"setvcp",
       "setvcp ID CODE|NAME VALUE",
       "Writes a VCP feature with Display.DataChannel.MCCS, reads it back and says when\n"
       "the monitor did not take the value (exit status 1).\n",
       {},
       &SetVcpVerb},
      {"gamma",
       "gamma ID [R:G:B]",
       "The desktop gamma of a display (Display.Color.Curves.Gamma), as 1.0 for a\n"
       "gamma of 1; with R:G:B (\"1.0:0.9:0.8\", or one value for all three) sets it.\n",
       {},
       &GammaVerb},
      {"brightness",
       "brightness ID [VALUE]",
       "The desktop brightness of a display (Display.Color.Curves.Brightness, -60 to\n"
       "100, 0 by default); with VALUE sets all three channels.\n",
       {},
       &BrightnessVerb},
      {"enums",
       "enums [NAME]",
       "The enumerations of the type library; with NAME (an enumeration or one of its\n"
       "members) its names and values.\n",
       {},
       &EnumsVerb},
      {"show",
       "show PATH [ID]",
       "Every property of the object at PATH, after its Get (Get(ID) when it takes a\n"
       "display ID): one 'Name = value' line each.\n",
       {},
       &ShowVerb},
      {"members",
       "members [PATH]",
       "The members of the object at PATH (default: the root), with DISPIDs, kinds,\n"
       "parameter directions and types.\n",
       {},
       &MembersVerb},
      {"displays",
       "displays",
       "The connected displays: ID, type, status, model, serial.\n",
       {},
       &DisplaysVerb},
      {"status",
       "status",
       "The server's process, start time, machine profile, driver component, log and\n"
       "last errors, then the lines of its status window.\n",
       {},
       &StatusVerb,
       false},
      {"shutdown",
       "shutdown",
       "Ends the server (the status window's OK command).\n",
       {},
       &ShutdownVerb,
       false},
      {"notify",
       "notify device-change|display-change",
       "Sends the server a device-change or display-change broadcast.\n",
       {},
       &NotifyVerb,
       false},
  };
  return verbs;
}

const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : Verbs()) {
    if (verb.name == name) return &verb;
  }
  return nullptr;
}

std::string OvractlUsage() {
  std::string text(kUsageHead);
  for (const Verb& verb : Verbs()) {
    text += "  ovractl " + std::string(verb.synopsis) + "\n";
  }
  text += kUsageTail;
  return text;
}

int RunOvractl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ClientBinding& binding) {
  CommandLine line;
  std::string message;
  if (!TakeGlobalOptions(args, binding, &line, &message)) {
    err << "ovractl: " << message << "\nTry 'ovractl --help'.\n";
    return kExitUsage;
  }
  CommandContext context(out, err, binding, line.format);
  if (line.version) {
    const TypeLibrary& library = OvraSdkTypeLibrary();
    out << "ovractl " OVRA_VERSION " (" << library.name << " " << library.major_version << "."
        << library.minor_version << ")\n";
    return kExitOk;
  }
  const Verb* verb = line.rest.empty() ? nullptr : FindVerb(line.rest.front());
  if (line.help) {
    out << (verb ? VerbHelp(*verb) : OvractlUsage());
    return kExitOk;
  }
  if (verb) {
    VerbArgs verb_args;
    const std::vector<std::string> verb_rest(line.rest.begin() + 1, line.rest.end());
    if (!ParseVerbArgs(*verb, verb_rest, &verb_args, &message)) return context.Usage(message);
    const int code = verb->run(context, verb_args);
    if (verb->checks_profile) CheckMachineProfile(context);
    return code;
  }
  std::vector<std::string> statements;
  bool options_end = false;
  for (const std::string& arg : line.rest) {
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    if (!options_end && LooksLikeOption(arg)) return context.Usage("unknown option '" + arg + "'");
    statements.push_back(arg);
  }
  if (statements.empty()) return context.Usage("no statement given");
  const int code = StatementRun(context, line.strict, line.pipeline).Run(statements);
  CheckMachineProfile(context);
  return code;
}

}  // namespace ovra::script
