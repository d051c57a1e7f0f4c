// Parses ovractl statements into syntax trees. One command-line argument may
// hold several statements separated by ';'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/script/ast.h"
#include "tools/script/lexer.h"

namespace ovra::script {

// Parses text into statements (an empty text or a lone ';' gives none). On a
// syntax error returns false with the error's 1-based column in text.
bool ParseStatements(std::string_view text, std::vector<Statement>* statements, SyntaxError* error);

// The message of a syntax error, the text and a caret under the column:
//   column 9: expected a name after '.'
//     Display.(1)
//             ^
std::string FormatSyntaxError(std::string_view text, const SyntaxError& error);

}  // namespace ovra::script
