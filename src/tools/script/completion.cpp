// Completion of member paths over the registered type libraries.
#include "tools/script/completion.h"

#include <algorithm>
#include <cctype>

#include "com/typeinfo.h"
#include "tools/script/type_lookup.h"

namespace ovra::script {
namespace {

// Names match without regard to ASCII letter case, as automation matches them.
bool StartsWithFolded(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The interface a property of `description` named `name` gives, or null;
// *spelled is the name as the library spells it.
const InterfaceDescription* PropertyInterface(const InterfaceDescription& description,
                                              std::string_view name, std::string_view* spelled) {
  for (const MemberDescription& member : description.members) {
    if (member.kind != MemberKind::kPropertyGet || member.name.size() != name.size() ||
        !StartsWithFolded(member.name, name) || member.params.empty())
      continue;
    const TypeDescription& type = member.params.back().type;
    if (type.vt != VT_DISPATCH || type.type_name.empty()) return nullptr;
    *spelled = member.name;
    return FindLibraryInterface(type.type_name);
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> CompleteMemberPath(std::string_view word,
                                            std::string_view root_interface) {
  const InterfaceDescription* description = FindLibraryInterface(root_interface);
  const std::size_t dot = word.rfind('.');
  const std::string_view path =
      dot == std::string_view::npos ? std::string_view() : word.substr(0, dot + 1);
  const std::string_view partial = word.substr(path.size());
  // Down the path, one object property at a time.
  std::string spelled_path;
  for (std::string_view rest = path; description && !rest.empty();) {
    const std::size_t next = rest.find('.');
    std::string_view spelled;
    description = PropertyInterface(*description, rest.substr(0, next), &spelled);
    spelled_path += std::string(spelled) + ".";
    rest.remove_prefix(next + 1);
  }
  std::vector<std::string> candidates;
  if (!description) return candidates;
  for (const MemberDescription& member : description->members) {
    if (member.kind == MemberKind::kPropertyPut || member.kind == MemberKind::kPropertyPutRef)
      continue;
    if (!StartsWithFolded(member.name, partial)) continue;
    candidates.push_back(spelled_path + std::string(member.name));
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

}  // namespace ovra::script
