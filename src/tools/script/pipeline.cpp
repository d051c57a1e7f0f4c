// Statement pipelining: statements whose calls need no value still to come
// from the server are queued and their calls sent together, the results
// handed out in statement order once they are there.
#include <algorithm>

#include "tools/script/evaluator.h"
#include "tools/script/evaluator_support.h"
#include "tools/script/type_lookup.h"

namespace ovra::script {

using namespace evaluation;

bool Session::IsPure(const Expr& expr) const {
  switch (expr.kind) {
    case ExprKind::kInteger:
    case ExprKind::kFloat:
    case ExprKind::kString:
    case ExprKind::kBool:
    case ExprKind::kNull:
      return true;
    case ExprKind::kName: {
      if (pending_variables_.count(expr.text)) return false;
      if (variables_.count(expr.text)) return true;
      if (NamesEqual(expr.text, provider_->RootName())) return static_cast<bool>(root_);
      const EnumDescription* enumeration = nullptr;
      return FindEnumerationMember(expr.text, &enumeration) != nullptr;
    }
    case ExprKind::kArray:
    case ExprKind::kRecord:
      return std::all_of(expr.items.begin(), expr.items.end(),
                         [&](const auto& item) { return IsPure(*item); });
    case ExprKind::kIndex:
      return IsPure(*expr.object) && std::all_of(expr.items.begin(), expr.items.end(),
                                                 [&](const auto& item) { return IsPure(*item); });
    default:
      return false;
  }
}

bool Session::PlanRoot(Pending* root) {
  // Creating the root is a request of its own: not behind queued calls.
  if (!root_ && !calls_.empty()) return false;
  ComPtr<IDispatch> object;
  EvalError failure;
  if (!Root(&object, &failure)) {
    root_failure_ = std::move(failure);  // not asked again
    return false;
  }
  *root = Pending();
  root->value.variant = Variant::FromDispatch(object.Get());
  return true;
}

bool Session::PlanName(const Expr& expr, Pending* value) {
  if (auto it = pending_variables_.find(expr.text); it != pending_variables_.end()) {
    *value = it->second;
    return true;
  }
  if (IsPure(expr)) {
    *value = Pending();
    EvalError ignored;
    return Evaluate(expr, &value->value, &ignored);
  }
  if (NamesEqual(expr.text, provider_->RootName())) return false;  // no root yet, calls queued
  // A member of the root.
  Pending root;
  return PlanRoot(&root) && QueueInvoke(root, expr, expr.text, nullptr, value);
}

bool Session::Plan(const Expr& expr, Pending* value) {
  switch (expr.kind) {
    case ExprKind::kName:
      return PlanName(expr, value);
    case ExprKind::kNew:
      return false;  // a request of its own
    case ExprKind::kIndex: {
      // An array in a variable is indexed where it is, not copied first.
      const Value* array = nullptr;
      if (expr.object->kind == ExprKind::kName && !pending_variables_.count(expr.object->text))
        array = Variable(expr.object->text);
      Pending planned;
      if (!array) {
        if (!Plan(*expr.object, &planned) || !planned.known) return false;
        array = &planned.value;
      }
      if (!std::all_of(expr.items.begin(), expr.items.end(),
                       [&](const auto& item) { return IsPure(*item); }))
        return false;
      *value = Pending();
      EvalError ignored;
      return IndexInto(expr, *array, &value->value, &ignored);
    }
    case ExprKind::kMember: {
      Pending receiver;
      if (!Plan(*expr.object, &receiver)) return false;
      if (receiver.known) {
        if (!RecordTypeOf(*receiver.value.variant.Get()))
          return QueueInvoke(receiver, *expr.object, expr.text, nullptr, value);
        *value = Pending();
        EvalError ignored;
        return ReadField(receiver.value, expr.text, &value->value, &ignored);
      }
      // A field of a record still to come is read once the record is here.
      if ((receiver.type.vt & VT_TYPEMASK) == VT_RECORD) return false;
      return QueueInvoke(receiver, *expr.object, expr.text, nullptr, value);
    }
    case ExprKind::kCall: {
      const Expr& callee = *expr.object;
      Pending receiver;
      if (callee.kind == ExprKind::kMember ? !Plan(*callee.object, &receiver)
                                           : !PlanRoot(&receiver))
        return false;
      return QueueInvoke(receiver, callee.kind == ExprKind::kMember ? *callee.object : callee,
                         callee.text, &expr.items, value);
    }
    default:
      if (!IsPure(expr)) return false;
      *value = Pending();
      EvalError ignored;
      return Evaluate(expr, &value->value, &ignored);
  }
}

bool Session::PlanMember(const Pending& receiver, const std::string& name,
                         ComPtr<IDispatch>* object, TypeEntry** entry, DISPID* dispid) {
  DeclaredType declared = receiver.type;
  if (receiver.known) {
    *object = ObjectOf(*receiver.value.variant.Get());
    if (!*object) return false;
    declared = receiver.value.type;
    // An object of no declared type (but the root) is asked for its type once
    // per statement: left to the statement run on its own.
    if (object->Get() != root_.Get() && !IsObjectDeclaration(declared)) return false;
  }
  *entry = TypeOf(object->Get(), declared, /*may_ask=*/calls_.empty());
  if (!*entry || !(*entry)->description) return false;
  return KnownId(*entry, name, dispid);  // else to be asked of the object
}

bool Session::QueueInvoke(const Pending& receiver, const Expr& receiver_expr,
                          const std::string& name, const std::vector<std::unique_ptr<Expr>>* args,
                          Pending* value) {
  ComPtr<IDispatch> object;
  TypeEntry* entry = nullptr;
  DISPID dispid = DISPID_UNKNOWN;
  if (!PlanMember(receiver, name, &object, &entry, &dispid)) return false;
  const MemberDescription* member = FindReadMember(*entry->description, dispid);
  if (!member) return false;
  const std::vector<const ParamDescription*> passed = PassedParams(*member);
  const std::size_t given = args ? args->size() : 0;
  if (given != passed.size()) return false;
  QueuedCall call;
  for (std::size_t i = 0; i < given; ++i) {
    // [out] and [in, out] values come back to be printed and bound: one by one.
    if (passed[i]->direction != ParamDirection::kIn || !IsPure(*(*args)[i])) return false;
    Value argument;
    EvalError ignored;
    if (!Evaluate(*(*args)[i], &argument, &ignored)) return false;
    ConvertArrayTo(DeclaredType::From(passed[i]->type), &argument.variant);
    call.args.push_back(std::move(argument.variant));
  }
  std::reverse(call.args.begin(), call.args.end());
  call.object = object;
  call.from = receiver.call;
  call.dispid = dispid;
  call.flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  call.description = entry->description;
  call.member = member;
  call.name = name;
  if (!receiver.known) call.receiver = PathText(receiver_expr);
  if (RetvalOf(*member)) call.type = ResultType(entry->description, member);
  *value = Pending();
  value->known = false;
  value->call = calls_.size();
  value->type = call.type;
  calls_.push_back(std::move(call));
  return true;
}

bool Session::QueueAssign(const Statement& statement) {
  const Expr& target = *statement.target;
  const Expr& member_expr = target.kind == ExprKind::kCall ? *target.object : target;
  Pending receiver;
  if (member_expr.kind == ExprKind::kMember ? !Plan(*member_expr.object, &receiver)
                                            : !PlanRoot(&receiver))
    return false;
  if (receiver.known && RecordTypeOf(*receiver.value.variant.Get())) return false;
  ComPtr<IDispatch> object;
  TypeEntry* entry = nullptr;
  DISPID dispid = DISPID_UNKNOWN;
  if (!PlanMember(receiver, member_expr.text, &object, &entry, &dispid)) return false;
  const MemberDescription* put = FindMember(*entry->description, dispid, MemberKind::kPropertyPut);
  const MemberDescription* put_ref =
      FindMember(*entry->description, dispid, MemberKind::kPropertyPutRef);
  if (!put && !put_ref) return false;
  QueuedCall call;
  const auto pure = [&](const auto& item) { return IsPure(*item); };
  if (target.kind == ExprKind::kCall &&
      !std::all_of(target.items.begin(), target.items.end(), pure))
    return false;
  if (!IsPure(*statement.value)) return false;
  EvalError ignored;
  if (target.kind == ExprKind::kCall) {
    for (const auto& arg : target.items) {
      Value v;
      if (!Evaluate(*arg, &v, &ignored)) return false;
      call.args.push_back(std::move(v.variant));
    }
  }
  Value assigned;
  if (!Evaluate(*statement.value, &assigned, &ignored)) return false;
  call.flags = PutFlags(put, put_ref, &assigned);
  call.args.push_back(std::move(assigned.variant));
  std::reverse(call.args.begin(), call.args.end());
  call.object = object;
  call.from = receiver.call;
  call.dispid = dispid;
  call.description = entry->description;
  call.name = member_expr.text;
  if (!receiver.known) call.receiver = PathText(*member_expr.object);
  calls_.push_back(std::move(call));
  return true;
}

bool Session::PrintsAlone(const Pending& value) const {
  // The printer asks an object of no declared interface for its type.
  const auto declared_object = [](const DeclaredType& type) {
    const VARTYPE vt = type.vt & VT_TYPEMASK;
    if (vt == VT_VARIANT) return false;
    return !IsObjectType(vt) || IsObjectDeclaration(type);
  };
  if (!value.known) {
    if (value.type.vt != VT_EMPTY) return declared_object(value.type);
    // A method without a result gives nothing.
    const QueuedCall& call = calls_[value.call];
    return call.member && !RetvalOf(*call.member);
  }
  const VARIANT& v = *value.value.variant.Get();
  if (v.vt == VT_VARIANT || (v.vt & VT_TYPEMASK) == VT_VARIANT) return false;
  if (IsObjectType(v.vt & VT_TYPEMASK)) {
    if (!(v.vt & VT_ARRAY) && !v.pdispVal) return true;
    DeclaredType element = value.value.type;
    element.vt = static_cast<VARTYPE>(element.vt & VT_TYPEMASK);
    return IsObjectDeclaration(element);
  }
  return true;
}

bool Session::Queue(const Statement& statement, QueuedStatement* queued) {
  const std::size_t calls_before = calls_.size();
  QueueEntry entry;
  entry.kind = statement.kind;
  entry.first_call = calls_before;
  const bool planned = statement.kind == StatementKind::kAssign
                           ? QueueAssign(statement)
                           : Plan(*statement.value, &entry.value);
  if (!planned) {
    // Nothing of a statement that cannot be queued stays queued.
    calls_.resize(calls_before);
    return false;
  }
  entry.end_call = calls_.size();
  *queued = QueuedStatement();
  if (statement.kind != StatementKind::kAssign) {
    queued->type = entry.value.known ? entry.value.value.type : entry.value.type;
    queued->prints_alone = PrintsAlone(entry.value);
  }
  if (statement.kind == StatementKind::kBind) {
    const std::string& name = statement.target->text;
    if (entry.value.known) {
      Bind(name, entry.value.value);
    } else {
      variables_.erase(name);
      pending_variables_[name] = entry.value;
    }
  }
  queue_.push_back(std::move(entry));
  return true;
}

void Session::Resolve(const Pending& pending, const std::vector<BatchCallResult>& results,
                      Value* value) const {
  if (pending.known) {
    *value = pending.value;
    return;
  }
  *value = {results[pending.call].value, calls_[pending.call].type};
}

void Session::Flush(std::vector<QueuedOutcome>* outcomes) {
  outcomes->clear();
  outcomes->resize(queue_.size());
  std::vector<std::vector<VARIANT>> args(calls_.size());  // borrowed from calls_
  std::vector<BatchCall> batch(calls_.size());
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const QueuedCall& call = calls_[i];
    for (const Variant& arg : call.args) args[i].push_back(*arg.Get());
    batch[i] = {call.object.Get(), call.from, call.dispid, call.flags, args[i]};
  }
  std::vector<BatchCallResult> results;
  HRESULT unit = S_OK;
  if (!batch.empty()) unit = provider_->CallAll(batch, BatchCallMode::kStopAtFailure, &results);
  results.resize(calls_.size());
  bool stopped = false;
  for (std::size_t k = 0; k < queue_.size(); ++k) {
    const QueueEntry& entry = queue_[k];
    QueuedOutcome& outcome = (*outcomes)[k];
    if (stopped) continue;
    if (FAILED(unit) && entry.first_call < entry.end_call) {
      // The unit did not run: the first statement with a call in it fails.
      const QueuedCall& call = calls_[entry.first_call];
      FailCode(&outcome.error, unit, MemberLabel(call.description, call.name));
      outcome.state = QueuedOutcome::State::kFailed;
      stopped = true;
      continue;
    }
    for (std::size_t c = entry.first_call; c < entry.end_call && !stopped; ++c) {
      const BatchCallResult& result = results[c];
      if (SUCCEEDED(result.hr)) continue;
      const QueuedCall& call = calls_[c];
      // What the call was to be made on came, but is no object.
      if (!call.object && SUCCEEDED(results[call.from].hr) &&
          !ObjectOf(*results[call.from].value.Get())) {
        Fail(&outcome.error,
             "'" + call.receiver + "' is not an object (it is " +
                 std::string(ShapeName(*results[call.from].value.Get())) + ")",
             DISP_E_TYPEMISMATCH, EvalError::Kind::kFailed);
        outcome.state = QueuedOutcome::State::kFailed;
        stopped = true;
        break;
      }
      std::string where =
          IsPut(call.flags)
              ? PutFailurePlace(result.hr, result.arg_err, MemberLabel(call.description, call.name))
              : CallFailurePlace(result.hr, result.arg_err, static_cast<UINT>(call.args.size()),
                                 call.description, call.member, call.name);
      FailCode(&outcome.error, result.hr, where);
      outcome.state = QueuedOutcome::State::kFailed;
      stopped = true;
    }
    if (stopped) continue;
    if (entry.kind != StatementKind::kAssign) {
      Resolve(entry.value, results, &outcome.result.value);
      const Value& value = outcome.result.value;
      outcome.result.has_value = entry.kind == StatementKind::kBind ||
                                 value.variant->vt != VT_EMPTY || value.type.vt != VT_EMPTY;
    }
    outcome.state = QueuedOutcome::State::kDone;
  }
  // Variables bound to a result take it; a result that did not come binds nothing.
  for (auto& [name, pending] : pending_variables_) {
    if (pending.call >= results.size() || FAILED(results[pending.call].hr)) continue;
    Value value;
    Resolve(pending, results, &value);
    variables_[name] = std::move(value);
  }
  pending_variables_.clear();
  queue_.clear();
  calls_.clear();
  // What this unit returned goes once the next unit is sent, so that their
  // releases ride with a later request instead of a frame of their own
  // ahead of it (a unit that stops at a failure sends waiting releases apart).
  held_results_ = std::move(results);
}

}  // namespace ovra::script
