// Evaluates statements over IDispatch: member reads and calls go through
// GetIDsOfNames and Invoke (DISPATCH_METHOD | DISPATCH_PROPERTYGET), property
// assignments through DISPATCH_PROPERTYPUT, or DISPATCH_PROPERTYPUTREF for
// objects and null. A bare name is looked up as a script variable, then as the
// root itself, then as an enumeration member, then as a member of the root.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "com/comptr.h"
#include "tools/script/ast.h"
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

struct StatementResult {
  bool has_value = false;  // false for property assignments and calls without a result
  Value value;
  std::vector<OutValue> outs;  // of the statement's outermost call
};

class Session {
 public:
  explicit Session(RootProvider* provider);

  bool Execute(const Statement& statement, StatementResult* result, EvalError* error);
  bool Evaluate(const Expr& expr, Value* value, EvalError* error);

  void Bind(const std::string& name, Value value) { variables_[name] = std::move(value); }
  const Value* Variable(const std::string& name) const;

  // The root object, created on first use; kUnreachable when that fails.
  bool Root(ComPtr<IDispatch>* root, EvalError* error);

 private:
  struct Call;

  bool EvaluateInto(const Expr& expr, Value* value, std::vector<OutValue>* outs, EvalError* error);
  bool EvaluateName(const Expr& expr, Value* value, std::vector<OutValue>* outs, EvalError* error);
  bool EvaluateArray(const Expr& expr, Value* value, EvalError* error);
  bool EvaluateNew(const Expr& expr, Value* value, EvalError* error);
  // The object an expression names (the receiver of a member access).
  bool EvaluateObject(const Expr& expr, ComPtr<IDispatch>* object, EvalError* error);
  // Reads or calls member `name` of object with the given argument expressions.
  bool Invoke(IDispatch* object, const std::string& name, const std::vector<std::unique_ptr<Expr>>* args,
              Value* value, std::vector<OutValue>* outs, EvalError* error);
  bool Assign(const Statement& statement, EvalError* error);
  bool LookUp(IDispatch* object, const std::string& name, DISPID* dispid, EvalError* error);

  RootProvider* provider_;
  ComPtr<IDispatch> root_;
  std::map<std::string, Value> variables_;
};

// Failure codes that mean the server is gone or could not be started.
bool IsTransportFailure(HRESULT hr);

}  // namespace ovra::script
