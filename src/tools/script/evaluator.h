// Evaluates statements over IDispatch: member reads and calls go through
// GetIDsOfNames and Invoke (DISPATCH_METHOD | DISPATCH_PROPERTYGET), property
// assignments through DISPATCH_PROPERTYPUT, or DISPATCH_PROPERTYPUTREF for
// objects and null. A bare name is looked up as a script variable, then as the
// root itself, then as an enumeration member, then as a member of the root.
#pragma once

#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "com/comptr.h"
#include "tools/script/ast.h"
#include "tools/script/lexer.h"
#include "tools/script/root_provider.h"
#include "tools/script/value.h"

namespace ovra::script {

struct EvalError {
  enum class Kind {
    kFailed,       // a call failed, a name is unknown, a value has the wrong shape
    kUnreachable,  // the server could not be reached or started
  };
  Kind kind = Kind::kFailed;
  HRESULT hr = S_OK;    // the failure code, when there is one
  std::string message;  // "0x80004003 E_POINTER (IDisplay.GetEDID)", "no member 'X' on IDisplay"
};

// The new value of an [out] or [in, out] parameter after a call.
struct OutValue {
  std::string name;
  Value value;
};

// A member read of a batch: of *object, or of what the read at index `from`
// of the same batch returned.
struct MemberRead {
  const Value* object = nullptr;
  std::size_t from = 0;
  std::string name;
};

struct StatementResult {
  bool has_value = false;  // false for property assignments and calls without a result
  Value value;
  std::vector<OutValue> outs;  // of the statement's outermost call
};

// A session resolves each member name once per interface, from the library
// describing it or else by asking the object: member IDs of a type do not
// change while its server runs. An object's interface is the one its
// member declared (from the registered type libraries, with no request); only
// an object of no declared type is asked for its type information, once per
// object for the root and once per statement otherwise.
class Session {
 public:
  explicit Session(RootProvider* provider);

  bool Execute(const Statement& statement, StatementResult* result, EvalError* error);
  bool Evaluate(const Expr& expr, Value* value, EvalError* error);
  // The reads as one unit (RootProvider::GetAll: one frame to the server):
  // the same calls in the same order as the statements `object.name` one by
  // one, ending at the first that fails. The members must be properties
  // without arguments of interfaces the libraries describe.
  bool ReadMembers(std::span<const MemberRead> reads, std::vector<Value>* values, EvalError* error);
  // The reads as one unit, every one of them whatever the others gave: each
  // one's value or its failure (errors[i].hr S_OK for a value). False when
  // the unit could not run (a name unknown, the server gone).
  bool ReadEach(std::span<const MemberRead> reads, std::vector<Value>* values,
                std::vector<EvalError>* errors, EvalError* error);

  void Bind(const std::string& name, Value value) { variables_[name] = std::move(value); }
  const Value* Variable(const std::string& name) const;

  // The root object, created on first use; kUnreachable when that fails.
  bool Root(ComPtr<IDispatch>* root, EvalError* error);

  // True once the root exists: the session has talked to the server.
  bool connected() const { return static_cast<bool>(root_); }

  // Name look-ups that went to the objects (cache misses); for tests.
  std::size_t name_lookups() const { return name_lookups_; }

 private:
  struct Call;
  // What the session knows of one interface.
  struct TypeEntry {
    ComPtr<ITypeInfo> holder;  // keeps a description that came over the wire alive
    const InterfaceDescription* description = nullptr;
    std::unordered_map<std::string, DISPID> ids;  // by ASCII-folded name
  };

  bool EvaluateInto(const Expr& expr, Value* value, std::vector<OutValue>* outs, EvalError* error);
  bool EvaluateName(const Expr& expr, Value* value, std::vector<OutValue>* outs, EvalError* error);
  bool EvaluateArray(const Expr& expr, Value* value, EvalError* error);
  bool EvaluateNew(const Expr& expr, Value* value, EvalError* error);
  bool EvaluateIndex(const Expr& expr, Value* value, EvalError* error);
  bool EvaluateRecord(const Expr& expr, Value* value, EvalError* error);
  // A field of a record value by name.
  bool ReadField(const Value& record, const std::string& name, Value* value, EvalError* error);
  // The object an expression names (the receiver of a member access), with
  // the type its value was declared as.
  // With `record` given, a record value is handed out there instead (and
  // *object stays null), for reading its fields.
  bool EvaluateObject(const Expr& expr, ComPtr<IDispatch>* object, DeclaredType* type,
                      EvalError* error, Value* record = nullptr);
  // The root or the receiver of a member access, for calls and assignments.
  bool Receiver(const Expr& member, ComPtr<IDispatch>* object, DeclaredType* type,
                EvalError* error);
  // Reads or calls member `name` of object with the given argument expressions.
  bool Invoke(IDispatch* object, const DeclaredType& type, const std::string& name,
              const std::vector<std::unique_ptr<Expr>>* args, Value* value,
              std::vector<OutValue>* outs, EvalError* error);
  bool Assign(const Statement& statement, EvalError* error);
  // ReadMembers and ReadEach: each read's value, or its failure as a statement's.
  bool Read(std::span<const MemberRead> reads, BatchGetMode mode, std::vector<Value>* values,
            std::vector<EvalError>* errors, EvalError* error);
  // The type a member's read returns, as Invoke gives it to the value.
  static DeclaredType ResultType(const InterfaceDescription* description,
                                 const MemberDescription* member);
  // The interface of an object declared as `declared`; null when it has none.
  TypeEntry* TypeOf(IDispatch* object, const DeclaredType& declared);
  bool LookUp(IDispatch* object, TypeEntry* type, const std::string& name, DISPID* dispid,
              EvalError* error);

  RootProvider* provider_;
  ComPtr<IDispatch> root_;
  TypeEntry* root_type_ = nullptr;
  std::map<std::string, TypeEntry> types_;  // by interface name
  std::map<std::string, Value> variables_;
  std::size_t name_lookups_ = 0;
};

// Checks what can be checked before anything runs: the record types and
// fields of record literals and the classes of `new`. False with *error set
// on the first unknown name.
bool CheckNames(const Statement& statement, SyntaxError* error);

// Failure codes that mean the server is gone or could not be started.
bool IsTransportFailure(HRESULT hr);

}  // namespace ovra::script
