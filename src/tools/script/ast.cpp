// Renders syntax trees as compact S-expressions.
#include "tools/script/ast.h"

#include <charconv>

namespace ovra::script {

// Walks a syntax tree depth first and returns its text: a compound node writes an opening
// parenthesis and a tag, then the renderings of its children separated by spaces. A statement
// wraps the renderings of its target and value, while a bare expression adds nothing of its own.
// The tree is only read, and the child pointers that a node's kind uses must be set before the
// call.
std::string DescribeExpr(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::kInteger:
      return "(int " + std::string(expr.negative ? "-" : "") + std::to_string(expr.magnitude) + ")";
    case ExprKind::kFloat: {
      char buffer[64];
      // Without a precision, to_chars writes the shortest text that reads back as the same double,
      // in any locale: 2.5 gives (float 2.5) and 2.0 gives (float 2).
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, expr.real);
      (void)ec;
      return "(float " + std::string(buffer, end) + ")";
    }
    case ExprKind::kString:
      return "(string \"" + expr.text + "\")";
    case ExprKind::kBool:
      return expr.boolean ? "true" : "false";
    case ExprKind::kNull:
      return "null";
    case ExprKind::kName:
      return "(name " + expr.text + ")";
    case ExprKind::kMember:
      return "(member " + DescribeExpr(*expr.object) + " " + expr.text + ")";
    case ExprKind::kNew:
      return "(new " + expr.text + ")";
    case ExprKind::kIndex: {
      std::string out = "(index " + DescribeExpr(*expr.object);
      for (const auto& item : expr.items) out += " " + DescribeExpr(*item);
      return out + ")";
    }
    case ExprKind::kRecord: {
      std::string out = "(record " + expr.text;
      // names and items run in parallel, so names must hold at least as many entries as items.
      for (std::size_t i = 0; i < expr.items.size(); ++i)
        out += " (" + expr.names[i] + " " + DescribeExpr(*expr.items[i]) + ")";
      return out + ")";
    }
    case ExprKind::kCall:
    case ExprKind::kArray: {
      // Calls and arrays differ only in the callee: f(1, 2) gives (call (name f) (int 1) (int 2)),
      // and an empty array gives (array).
      std::string out = expr.kind == ExprKind::kCall ? "(call " + DescribeExpr(*expr.object)
                                                     : std::string("(array");
      for (const auto& item : expr.items) out += " " + DescribeExpr(*item);
      return out + ")";
    }
  }
  // Reached only when kind holds a value outside the enumeration.
  return "?";
}

std::string DescribeStatement(const Statement& statement) {
  switch (statement.kind) {
    case StatementKind::kExpression:
      return DescribeExpr(*statement.value);
    case StatementKind::kBind:
      // The target of a bind is a plain name, so its text stands without the (name ...) wrapper.
      return "(bind " + statement.target->text + " " + DescribeExpr(*statement.value) + ")";
    case StatementKind::kAssign:
      return "(assign " + DescribeExpr(*statement.target) + " " + DescribeExpr(*statement.value) +
             ")";
  }
  return "?";
}

}  // namespace ovra::script
