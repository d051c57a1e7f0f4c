// Recursive-descent parser of ovractl statements:
//   statements := statement (';' statement)*
//   statement  := expr [ '=' expr ]
//   expr       := primary ( '.' name | '(' [expr (',' expr)*] ')' | '[' expr [',' expr] ']' )*
//   primary    := number | '-' number | string | true | false | null | name
//               | 'new' name | '[' [expr (',' expr)*] ']'
//               | name '{' [name ':' expr (',' name ':' expr)*] '}'
// Array literals are checked here: a two-dimensional one holds rows of one
// length, and nothing nests deeper.
#include "tools/script/parser.h"

#include "com/typeinfo.h"

namespace ovra::script {
namespace {

// Turns the token list of one text into statement trees by recursive descent. ParseStatements
// tokenizes and hands the tokens to a Parser, whose Run loops over statements; ParseExpr and
// ParsePrimary call each other through ParseList and ParseRecord for nested parts. The methods
// share one cursor, pos_, and choose their path from the token under it without backtracking. A
// failure fills *error_ once and travels up as false or nullptr, so a caller must return at once
// when it sees one.
constexpr std::uint64_t kMaxUnsigned = 0xFFFFFFFFull;
constexpr std::uint64_t kMaxNegative = 0x80000000ull;  // magnitude of the smallest long

class Parser {
 public:
  Parser(std::string_view text, std::vector<Token> tokens, SyntaxError* error)
      : text_(text), tokens_(std::move(tokens)), error_(error) {}

  // Semicolons are skipped before each statement, so ";;a;" gives one statement. After a failure
  // *statements still holds those parsed before the error; "a b" leaves a in it and reports b.
  bool Run(std::vector<Statement>* statements) {
    statements->clear();
    while (true) {
      while (Peek().kind == TokenKind::kSemicolon) ++pos_;
      if (Peek().kind == TokenKind::kEnd) return true;
      Statement statement;
      if (!ParseStatement(&statement)) return false;
      statements->push_back(std::move(statement));
      if (Peek().kind == TokenKind::kEnd) return true;
      if (Peek().kind != TokenKind::kSemicolon) return Expected("';' or the end of the statement");
    }
  }

 private:
  // Reading needs no bounds check because the list ends with kEnd and the callers of Take have
  // already checked for another kind, so pos_ stops at kEnd.
  const Token& Peek() const { return tokens_[pos_]; }
  // The reference points into tokens_, which does not change during parsing, so it stays valid
  // after later calls to Take.
  const Token& Take() { return tokens_[pos_++]; }

  bool Fail(int column, std::string message) {
    error_->column = column;
    error_->message = std::move(message);
    return false;
  }
  bool Expected(std::string_view what) {
    return Fail(Peek().column,
                "expected " + std::string(what) + ", found " + std::string(Found(Peek())));
  }
  static std::string Found(const Token& token) {
    switch (token.kind) {
      case TokenKind::kName:
        return "'" + token.text + "'";
      case TokenKind::kInteger:
      case TokenKind::kFloat:
        return token.text;
      default:
        return std::string(TokenKindName(token.kind));
    }
  }

  bool ParseStatement(Statement* statement) {
    const std::size_t start = Peek().offset;
    auto value = ParseExpr();
    if (!value) return false;
    if (Peek().kind == TokenKind::kEquals) {
      const Token& equals = Take();
      switch (value->kind) {
        case ExprKind::kName:
          statement->kind = StatementKind::kBind;
          break;
        case ExprKind::kMember:
        case ExprKind::kCall:
          statement->kind = StatementKind::kAssign;
          break;
        default:
          return Fail(equals.column, "the left side of '=' must be a name or a property");
      }
      statement->target = std::move(value);
      value = ParseExpr();
      if (!value) return false;
    }
    statement->value = std::move(value);
    statement->source = Source(start, Peek().offset);
    return true;
  }

  // The statement's own text, by byte offsets (columns count characters).
  std::string Source(std::size_t from, std::size_t to) const {
    std::string_view piece = text_.substr(from, to - from);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    return std::string(piece);
  }

  // Each suffix wraps the tree built so far as the object of a new node, so the last suffix
  // becomes the root: "a.b(1)[2]" is an index of a call of a member of a.
  std::unique_ptr<Expr> ParseExpr() {
    auto expr = ParsePrimary();
    if (!expr) return nullptr;
    while (true) {
      if (Peek().kind == TokenKind::kDot) {
        Take();
        if (Peek().kind != TokenKind::kName) {
          Expected("a member name after '.'");
          return nullptr;
        }
        const Token& name = Take();
        auto member = std::make_unique<Expr>();
        member->kind = ExprKind::kMember;
        member->column = name.column;
        member->text = name.text;
        member->object = std::move(expr);
        expr = std::move(member);
      } else if (Peek().kind == TokenKind::kLeftParen) {
        const Token& paren = Take();
        // A call needs a name or member directly before the parenthesis, so "a.b(1)(2)" and "new
        // X(1)" fail at the offending '('.
        if (expr->kind != ExprKind::kName && expr->kind != ExprKind::kMember) {
          Fail(paren.column, "only a member can be called");
          return nullptr;
        }
        auto call = std::make_unique<Expr>();
        call->kind = ExprKind::kCall;
        // The column has to be read before the next line moves expr away.
        call->column = expr->column;
        call->object = std::move(expr);
        if (!ParseList(TokenKind::kRightParen, "')'", &call->items)) return nullptr;
        expr = std::move(call);
      } else if (Peek().kind == TokenKind::kLeftBracket) {
        const Token& bracket = Take();
        auto index = std::make_unique<Expr>();
        index->kind = ExprKind::kIndex;
        index->column = bracket.column;
        index->object = std::move(expr);
        // ParseList accepts an empty list, which suits calls and array literals but not an index,
        // so "a[]" is stopped here.
        if (Peek().kind == TokenKind::kRightBracket) {
          Expected("an index");
          return nullptr;
        }
        if (!ParseList(TokenKind::kRightBracket, "']'", &index->items)) return nullptr;
        if (index->items.size() > 2) {
          Fail(index->items[2]->column, "an index has at most two parts ([row, column])");
          return nullptr;
        }
        expr = std::move(index);
      } else {
        return expr;
      }
    }
  }

  // A two-dimensional literal holds rows ([...]) of one length; a
  // one-dimensional one holds no rows; nothing nests deeper.
  bool CheckArrayShape(const Expr& array) {
    const bool nested = !array.items.empty() && array.items.front()->kind == ExprKind::kArray;
    for (const auto& item : array.items) {
      const bool row = item->kind == ExprKind::kArray;
      if (row != nested) {
        return Fail(
            item->column,
            nested
                ? "a two-dimensional array holds only rows ([...])"
                : "a row ([...]) cannot follow a value; a two-dimensional array holds only rows");
      }
      if (!row) continue;
      if (item->items.size() != array.items.front()->items.size()) {
        return Fail(item->column, "the rows of a two-dimensional array must have the same length");
      }
      for (const auto& cell : item->items) {
        if (cell->kind == ExprKind::kArray)
          return Fail(cell->column, "arrays have at most two dimensions");
      }
    }
    return true;
  }

  // After "Name{": the fields up to '}'.
  std::unique_ptr<Expr> ParseRecord(const Token& name) {
    auto record = Make(ExprKind::kRecord, name.column);
    record->text = name.text;
    Take();  // '{'
    if (Peek().kind == TokenKind::kRightBrace) {
      Take();
      return record;
    }
    while (true) {
      if (Peek().kind != TokenKind::kName) {
        Expected("a field name");
        return nullptr;
      }
      const Token& field = Take();
      // A repeated field is reported at its second name, before its value is parsed. NamesEqual
      // decides what counts as the same name.
      for (const std::string& seen : record->names) {
        if (NamesEqual(seen, field.text)) {
          Fail(field.column, "field '" + field.text + "' is given twice");
          return nullptr;
        }
      }
      if (Peek().kind != TokenKind::kColon) {
        Expected("':' after the field name");
        return nullptr;
      }
      Take();
      auto value = ParseExpr();
      if (!value) return nullptr;
      // Both lists grow together, and only after the value has parsed, so names[i] belongs to
      // items[i].
      record->names.push_back(field.text);
      record->items.push_back(std::move(value));
      if (Peek().kind == TokenKind::kComma) {
        // After a comma the loop demands another field name, so "P{x: 1,}" is an error.
        Take();
        continue;
      }
      if (Peek().kind == TokenKind::kRightBrace) {
        Take();
        return record;
      }
      Expected("',' or '}'");
      return nullptr;
    }
  }

  // Parses "item, item ... close" after the opening token.
  bool ParseList(TokenKind close, std::string_view close_name,
                 std::vector<std::unique_ptr<Expr>>* items) {
    if (Peek().kind == close) {
      Take();
      return true;
    }
    while (true) {
      auto item = ParseExpr();
      if (!item) return false;
      items->push_back(std::move(item));
      if (Peek().kind == TokenKind::kComma) {
        Take();
        continue;
      }
      if (Peek().kind == close) {
        Take();
        return true;
      }
      return Expected("',' or " + std::string(close_name));
    }
  }

  std::unique_ptr<Expr> Make(ExprKind kind, int column) {
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->column = column;
    return expr;
  }

  std::unique_ptr<Expr> ParseNumber(int column, bool negative) {
    const Token& token = Take();
    if (token.kind == TokenKind::kFloat) {
      auto expr = Make(ExprKind::kFloat, column);
      expr->real = negative ? -token.real : token.real;
      return expr;
    }
    if (negative ? token.integer > kMaxNegative : token.integer > kMaxUnsigned) {
      Fail(column,
           "integer " + std::string(negative ? "-" : "") + token.text + " does not fit 32 bits");
      return nullptr;
    }
    auto expr = Make(ExprKind::kInteger, column);
    expr->magnitude = token.integer;
    expr->negative = negative && token.integer != 0;
    return expr;
  }

  std::unique_ptr<Expr> ParsePrimary() {
    const Token& token = Peek();
    switch (token.kind) {
      case TokenKind::kInteger:
      case TokenKind::kFloat:
        return ParseNumber(token.column, false);
      case TokenKind::kMinus: {
        const int column = Take().column;
        if (Peek().kind != TokenKind::kInteger && Peek().kind != TokenKind::kFloat) {
          Expected("a number after '-'");
          return nullptr;
        }
        return ParseNumber(column, true);
      }
      case TokenKind::kString: {
        auto expr = Make(ExprKind::kString, token.column);
        expr->text = Take().text;
        return expr;
      }
      case TokenKind::kTrue:
      case TokenKind::kFalse: {
        auto expr = Make(ExprKind::kBool, token.column);
        expr->boolean = Take().kind == TokenKind::kTrue;
        return expr;
      }
      case TokenKind::kNull:
        return Make(ExprKind::kNull, Take().column);
      case TokenKind::kName: {
        const Token& name = Take();
        if (Peek().kind == TokenKind::kLeftBrace) return ParseRecord(name);
        auto expr = Make(ExprKind::kName, name.column);
        expr->text = name.text;
        return expr;
      }
      case TokenKind::kNew: {
        const int column = Take().column;
        if (Peek().kind != TokenKind::kName) {
          Expected("a class name after 'new'");
          return nullptr;
        }
        auto expr = Make(ExprKind::kNew, column);
        expr->text = Take().text;
        return expr;
      }
      case TokenKind::kLeftBracket: {
        auto expr = Make(ExprKind::kArray, Take().column);
        if (!ParseList(TokenKind::kRightBracket, "']'", &expr->items)) return nullptr;
        if (!CheckArrayShape(*expr)) return nullptr;
        return expr;
      }
      default:
        Expected("a value");
        return nullptr;
    }
  }

  // A view, not a copy: the caller's text must outlive the parser, since Source cuts statements
  // from it.
  std::string_view text_;
  std::vector<Token> tokens_;
  SyntaxError* error_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ParseStatements(std::string_view text, std::vector<Statement>* statements,
                     SyntaxError* error) {
  std::vector<Token> tokens;
  if (!Tokenize(text, &tokens, error)) return false;
  return Parser(text, std::move(tokens), error).Run(statements);
}

std::string FormatSyntaxError(std::string_view text, const SyntaxError& error) {
  // Column 9 gives eight spaces, and the text and the caret line share the same indent of two. A
  // column of 0, the default of SyntaxError, is caught because 0 - 1 would convert to a huge
  // length.
  std::string caret(static_cast<std::size_t>(error.column > 0 ? error.column - 1 : 0), ' ');
  return "column " + std::to_string(error.column) + ": " + error.message + "\n  " +
         std::string(text) + "\n  " + caret + "^";
}

}  // namespace ovra::script
