// Evaluates statements over IDispatch: member reads and calls go through
// GetIDsOfNames and Invoke (DISPATCH_METHOD | DISPATCH_PROPERTYGET), property
// assignments through DISPATCH_PROPERTYPUT, or DISPATCH_PROPERTYPUTREF for
// objects and null. A bare name is looked up as a script variable, then as the
// root itself, then as an enumeration member, then as a member of the root.
#pragma once

#include <map>
#include <optional>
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

// What a statement queued by Session::Queue will give, as far as it is known
// before its calls run.
struct QueuedStatement {
  DeclaredType type;         // the declared type of its value
  bool prints_alone = true;  // printing its value asks the server nothing
};

// A queued statement after Session::Flush: its result, its failure, or not
// run because a statement before it failed.
struct QueuedOutcome {
  enum class State { kDone, kFailed, kNotRun };
  State state = State::kNotRun;
  StatementResult result;
  EvalError error;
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
  // The reads as one unit (RootProvider::CallAll: one frame to the server):
  // the same calls in the same order as the statements `object.name` one by
  // one, ending at the first that fails. The members must be properties
  // without arguments of interfaces the libraries describe.
  bool ReadMembers(std::span<const MemberRead> reads, std::vector<Value>* values, EvalError* error);
  // The reads as one unit, every one of them whatever the others gave: each
  // one's value or its failure (errors[i].hr S_OK for a value). False when
  // the unit could not run (a name unknown, the server gone).
  bool ReadEach(std::span<const MemberRead> reads, std::vector<Value>* values,
                std::vector<EvalError>* errors, EvalError* error);

  // Pipelining. A statement whose calls can be built without a value the
  // server has still to give is queued: its calls go with those of the
  // statements queued before it as one unit (RootProvider::CallAll, stopping
  // at the first failure, so no call after a failing one runs). False, with
  // nothing queued, for a statement that needs a value first (an element or
  // a field of a result still to come, such a result as an argument), `new`,
  // [out] parameters, or anything that would ask the server on its own (a
  // name the libraries lack): Flush, then Execute it.
  bool Queue(const Statement& statement, QueuedStatement* queued);
  // Runs the queued calls and gives the outcome of each queued statement, in
  // order; variables bound to results still to come take their values.
  void Flush(std::vector<QueuedOutcome>* outcomes);
  std::size_t queued_statements() const { return queue_.size(); }
  std::size_t queued_calls() const { return calls_.size(); }

  void Bind(const std::string& name, Value value) {
    pending_variables_.erase(name);
    variables_[name] = std::move(value);
  }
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
  // The element of array_value that expr's indices name.
  bool IndexInto(const Expr& expr, const Value& array_value, Value* value, EvalError* error);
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
  bool Read(std::span<const MemberRead> reads, BatchCallMode mode, std::vector<Value>* values,
            std::vector<EvalError>* errors, EvalError* error);
  // The type a member's read returns, as Invoke gives it to the value.
  static DeclaredType ResultType(const InterfaceDescription* description,
                                 const MemberDescription* member);
  // The interface of an object declared as `declared`; null when it has none,
  // or when it is to be asked of the object and may_ask is false.
  TypeEntry* TypeOf(IDispatch* object, const DeclaredType& declared, bool may_ask = true);
  bool LookUp(IDispatch* object, TypeEntry* type, const std::string& name, DISPID* dispid,
              EvalError* error);
  // The member ID from what the session knows already, asking nothing.
  static bool KnownId(TypeEntry* type, const std::string& name, DISPID* dispid);

  // A value of a queued statement: known now, or what queued call `call` returns.
  struct Pending {
    bool known = true;
    Value value;  // known
    std::size_t call = 0;
    DeclaredType type;  // not known: the declared type of the call's result
  };
  struct QueuedCall {
    ComPtr<IDispatch> object;  // held until the call ran; null: what call `from` returns
    std::size_t from = 0;
    DISPID dispid = DISPID_UNKNOWN;
    WORD flags = 0;
    std::vector<Variant> args;  // DISPPARAMS order
    const InterfaceDescription* description = nullptr;
    const MemberDescription* member = nullptr;
    std::string name;
    std::string receiver;  // with object null: the receiver as the statement wrote it
    DeclaredType type;     // of its result
  };
  struct QueueEntry {
    StatementKind kind = StatementKind::kExpression;
    std::size_t first_call = 0, end_call = 0;
    Pending value;  // not for kAssign
  };

  bool QueueAssign(const Statement& statement);
  bool Plan(const Expr& expr, Pending* value);
  bool PlanName(const Expr& expr, Pending* value);
  bool PlanRoot(Pending* root);
  // Queues a read or call of member `name` of the receiver.
  bool QueueInvoke(const Pending& receiver, const Expr& receiver_expr, const std::string& name,
                   const std::vector<std::unique_ptr<Expr>>* args, Pending* value);
  // The receiver's interface and member `name` of it, without asking the
  // server anything while calls are queued.
  bool PlanMember(const Pending& receiver, const std::string& name, ComPtr<IDispatch>* object,
                  TypeEntry** entry, DISPID* dispid);
  // An expression whose evaluation asks the server nothing (literals,
  // variables with values, enumeration members ...).
  bool IsPure(const Expr& expr) const;
  bool PrintsAlone(const Pending& value) const;
  // The value a queued statement's Pending has after the calls ran.
  void Resolve(const Pending& pending, const std::vector<BatchCallResult>& results,
               Value* value) const;

  RootProvider* provider_;
  std::vector<QueuedCall> calls_;
  std::vector<QueueEntry> queue_;
  std::map<std::string, Pending> pending_variables_;  // bound to results still to come
  std::vector<BatchCallResult> held_results_;         // of the unit sent last
  ComPtr<IDispatch> root_;
  std::optional<EvalError> root_failure_;  // of a creation Queue tried, for Execute to report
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
