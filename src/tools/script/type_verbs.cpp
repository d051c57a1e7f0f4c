// enums and show.
#include <algorithm>

#include "tools/script/parser.h"
#include "tools/script/type_lookup.h"
#include "tools/script/verbs.h"

namespace ovra::script {

// Carries out two commands: one lists the enumerations or the members of one, the other prints the
// plain properties of an object. Both answer misuse through Usage and other failures through
// Failed, and write their result as text or JSON. The enumeration command tries enumeration names,
// then member names, then suggests a close name. The object command evaluates its path, finds the
// interface description, runs the object's Get if it has one, and only then reads the properties,
// so the order of these steps matters.
int EnumsVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() > 1) return context.Usage("enums takes at most one NAME");
  std::ostream& out = context.out();
  const std::vector<const EnumDescription*> all = AllEnumerations();
  if (args.operands.empty()) {
    if (context.Json()) {
      out << "{\"enumerations\": [";
      for (std::size_t i = 0; i < all.size(); ++i)
        out << (i ? ", " : "") << JsonQuote(all[i]->name);
      out << "]}\n";
    } else {
      for (const EnumDescription* enumeration : all) out << enumeration->name << "\n";
    }
    return kExitOk;
  }
  const std::string& name = args.operands[0];
  const EnumDescription* enumeration = nullptr;
  for (const EnumDescription* candidate : all) {
    if (NamesEqual(candidate->name, name)) enumeration = candidate;
  }
  // A member's name gives its enumeration.
  if (!enumeration) FindEnumerationMember(name, &enumeration);
  if (!enumeration) {
    std::vector<std::string_view> names;
    for (const EnumDescription* candidate : all) {
      names.push_back(candidate->name);
      for (const EnumMember& member : candidate->members) names.push_back(member.name);
    }
    std::string message = "no enumeration or member '" + name + "'";
    if (const std::string closest = ClosestName(name, names); !closest.empty()) {
      message += "; did you mean '" + closest + "'?";
    }
    return context.Failed("enums", CommandContext::Plain(message + " (ovractl enums lists them)",
                                                         DISP_E_UNKNOWNNAME));
  }
  if (context.Json()) {
    out << "{\"name\": " << JsonQuote(enumeration->name) << ", \"members\": [";
    for (std::size_t i = 0; i < enumeration->members.size(); ++i) {
      out << (i ? ", " : "") << "{\"name\": " << JsonQuote(enumeration->members[i].name)
          << ", \"value\": " << enumeration->members[i].value << "}";
    }
    out << "]}\n";
    return kExitOk;
  }
  out << enumeration->name << "\n";
  std::vector<std::vector<std::string>> rows;
  for (const EnumMember& member : enumeration->members) {
    rows.push_back({"  " + std::string(member.name), std::to_string(member.value)});
  }
  out << FormatTable(rows);
  return kExitOk;
}

int ShowVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.empty() || args.operands.size() > 2)
    return context.Usage("show takes a PATH and, for its Get, an ID");
  const std::string& path = args.operands[0];
  std::vector<Statement> parsed;
  SyntaxError syntax;
  // The path must parse to exactly one statement, and that one must be an expression; this also
  // guarantees that parsed[0] exists when it is evaluated below.
  if (!ParseStatements(path, &parsed, &syntax) || parsed.size() != 1 ||
      parsed[0].kind != StatementKind::kExpression) {
    return context.Usage("show takes a path such as Display.Color.Curves");
  }
  const std::string what = "show " + path;
  EvalError error;
  Value object;
  if (!context.session().Evaluate(*parsed[0].value, &object, &error))
    return context.Failed(what, error);
  // The pointer is borrowed from object's variant and is not released here, so object has to stay
  // alive as long as dispatch is used.
  IDispatch* dispatch = object.variant->vt == VT_DISPATCH ? object.variant->pdispVal : nullptr;
  if (!dispatch)
    return context.Failed(
        what, CommandContext::Plain("'" + path + "' is not an object", DISP_E_TYPEMISMATCH));
  // Stays in scope to the end of the function, because description and the names in it are used
  // until the last line of output.
  ComPtr<ITypeInfo> holder;
  const InterfaceDescription* description = DescribeObject(dispatch, &holder);
  if (!description) {
    return context.Failed(what, CommandContext::Plain("'" + path + "' gives no type information",
                                                      TYPE_E_ELEMENTNOTFOUND));
  }
  // Gives the evaluated object a name in the session, so the Get statement built below runs on
  // this very object and the path is not evaluated a second time.
  context.session().Bind("shown", object);

  const auto get = std::find_if(
      description->members.begin(), description->members.end(),
      [](const MemberDescription& m) { return m.kind == MemberKind::kMethod && m.name == "Get"; });
  if (get != description->members.end()) {
    std::size_t inputs = 0;
    // Only input parameters count; a return value or an output parameter does not make Get require
    // an ID.
    for (const ParamDescription& param : get->params)
      inputs += param.direction == ParamDirection::kIn ? 1 : 0;
    if (inputs == 1 && args.operands.size() != 2) {
      return context.Usage("show: " + std::string(description->name) +
                           ".Get takes a display ID: ovractl show " + path + " ID");
    }
    if (inputs == 0 && args.operands.size() == 2) {
      return context.Usage("show: " + std::string(description->name) + ".Get takes no display ID");
    }
    ULONG id = 0;
    // The ID is parsed only when Get takes one input, and the check above has then made sure that
    // args.operands[1] exists.
    if (inputs == 1 && !ParseDisplayId(args.operands[1], &id)) {
      return context.Usage("show: '" + args.operands[1] +
                           "' is not a display ID (0x30200 or 197120)");
    }
    // The ID goes into the statement in decimal: 0x30200 becomes "shown.Get(197120)".
    if (!context.Run(inputs == 1 ? "shown.Get(" + std::to_string(id) + ")" : "shown.Get()",
                     &error)) {
      return context.Failed(what, error);
    }
  } else if (args.operands.size() == 2) {
    return context.Usage("show: " + std::string(description->name) +
                         " has no Get to take a display ID");
  }

  std::ostream& out = context.out();
  // Properties and errors are collected in separate strings during one pass, because the JSON puts
  // all errors in an object of their own after the properties.
  std::string json = "{\"object\": " + JsonQuote(description->name) + ", \"properties\": {";
  std::string json_errors;
  std::vector<std::vector<std::string>> rows;
  bool first = true;
  // Every plain property in one batch: a failing one does not keep the others from being read.
  std::vector<MemberRead> reads;
  for (const MemberDescription& member : description->members) {
    // A property whose get needs an argument cannot be read by name alone and is left out. A get
    // with no parameters at all also counts as plain, since all_of is true for an empty list.
    const bool plain_get =
        member.kind == MemberKind::kPropertyGet &&
        std::all_of(member.params.begin(), member.params.end(), [](const ParamDescription& p) {
          return p.direction == ParamDirection::kRetval;
        });
    if (plain_get) reads.push_back({&object, 0, std::string(member.name)});
  }
  std::vector<Value> values;
  std::vector<EvalError> failures;
  // False here means the batch as a whole failed and ends the command. A single property's failure
  // is reported in failures, at the same index as its entry in reads.
  if (!context.session().ReadEach(reads, &values, &failures, &error))
    return context.Failed(what, error);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const std::string& name = reads[i].name;
    if (SUCCEEDED(failures[i].hr)) {
      rows.push_back({"  " + name, "= " + FormatValue(values[i], OutputFormat::kText)});
      json += std::string(first ? "" : ", ") + JsonQuote(name) + ": " +
              FormatValue(values[i], OutputFormat::kJson);
      // Cleared only by a property that was read, so a failure at the start of the list leaves no
      // stray comma in "properties".
      first = false;
    } else {
      const std::string message = FormatHResult(failures[i].hr);
      rows.push_back({"  " + name, "(" + message + ")"});
      json_errors += std::string(json_errors.empty() ? "" : ", ") + JsonQuote(name) + ": " +
                     JsonQuote(message);
    }
  }
  if (context.Json()) {
    out << json << "}, \"errors\": {" << json_errors << "}}\n";
  } else {
    out << description->name << "\n" << FormatTable(rows);
  }
  // Properties that could not be read are shown with their messages but do not change the exit
  // code.
  return kExitOk;
}

}  // namespace ovra::script
