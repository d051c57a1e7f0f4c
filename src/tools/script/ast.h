// The syntax tree of an ovractl statement: literals, names, member reads,
// calls, arrays, records, indexing, `new`, and the two kinds of assignment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovra::script {

enum class ExprKind {
  kInteger,  // integer; negative holds the sign
  kFloat,
  kString,
  kBool,
  kNull,
  kName,    // a variable, the root, a root member or an enumeration member
  kMember,  // object.name
  kCall,    // callee(args); callee is a kName or kMember
  kArray,   // [elements]
  kNew,     // new ClassName
  kIndex,   // object[index] or object[row, column]; object is any expression
  kRecord,  // RecordName{Field: value, ...}; text the record, names the fields
};

struct Expr {
  ExprKind kind = ExprKind::kNull;
  int column = 1;
  std::uint64_t magnitude = 0;               // kInteger: the absolute value
  bool negative = false;                     // kInteger
  double real = 0;                           // kFloat
  bool boolean = false;                      // kBool
  std::string text;                          // kString content, kName / kMember / kNew name
  std::unique_ptr<Expr> object;              // kMember: the object; kCall: the callee
  std::vector<std::unique_ptr<Expr>> items;  // kCall arguments, kArray elements, kIndex
                                             // indices, kRecord field values
  std::vector<std::string> names;            // kRecord field names, one per item
};

enum class StatementKind {
  kExpression,  // evaluate and print
  kBind,        // name = expr: binds a script variable
  kAssign,      // path = expr, path(args) = expr: a property put
};

struct Statement {
  StatementKind kind = StatementKind::kExpression;
  std::unique_ptr<Expr> target;  // kBind: a kName; kAssign: a kMember or kCall
  std::unique_ptr<Expr> value;
  std::string source;  // the statement's text, trimmed, for messages
};

// A compact rendering for tests and diagnostics:
//   (call (member (name Display) GetEDID) (int 197120) (int 0))
std::string DescribeExpr(const Expr& expr);
std::string DescribeStatement(const Statement& statement);

}  // namespace ovra::script
