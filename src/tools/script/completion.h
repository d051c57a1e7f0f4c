// Shell completion of member paths from the type library alone (no server):
// what `ovractl __complete WORD` prints, one candidate a line, for the bash and
// zsh completion scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovra::script {

// The member paths that complete `word`, sorted, each name once: "Display.Co"
// gives "Display.Color" and "Display.Configuration"; a word without a dot
// completes the members of the root interface (`root_interface`). Names match
// without regard to letter case ("display.co" gives the same, spelled as the
// library spells them). A path through a member that is not an object
// property gives none.
std::vector<std::string> CompleteMemberPath(std::string_view word,
                                            std::string_view root_interface = "IZendor");

}  // namespace ovra::script
