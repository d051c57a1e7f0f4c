// The statement evaluator: names, member reads and calls, [in, out] parameters,
// property puts, array and record literals, indexing and `new`.
#include "tools/script/evaluator.h"

#include <algorithm>
#include <memory>

#include "api/classes.h"
#include "com/bstr.h"
#include "com/owned_safearray.h"
#include "com/recordinfo.h"
#include "tools/script/evaluator_support.h"
#include "tools/script/type_lookup.h"

namespace ovra::script {
namespace evaluation {

// Runs parsed script statements against COM objects by late binding. Execute evaluates an
// expression, binds a variable or hands over to Assign; expressions are evaluated recursively, and
// member access ends in Invoke. TypeOf finds the description of an object's interface and LookUp
// turns a name into a DISPID, both using caches kept in the Session so that the server is asked as
// little as possible. Types declared by results travel with each Value and guide later lookups and
// conversions. Failures fill an EvalError and return false up the chain.
constexpr WORD kReadFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// A failure of the script itself (a value of the wrong shape, an unknown
// class) carries the code that says so best, so every error has one.
bool Fail(EvalError* error, std::string message, HRESULT hr,
          EvalError::Kind kind = EvalError::Kind::kFailed) {
  // Returns false in every case, so callers can write "return Fail(...)" and fill the error in the
  // same step.
  error->kind = kind;
  error->hr = hr;
  error->message = std::move(message);
  return false;
}

// Turns an HRESULT into readable text, with the place in brackets when one is given. Codes that
// IsTransportFailure knows are marked kUnreachable, so a lost server can be told from a call that
// was refused.
bool FailCode(EvalError* error, HRESULT hr, const std::string& where) {
  EvalError::Kind kind =
      IsTransportFailure(hr) ? EvalError::Kind::kUnreachable : EvalError::Kind::kFailed;
  std::string message = FormatHResult(hr);
  if (!where.empty()) message += " (" + where + ")";
  return Fail(error, std::move(message), hr, kind);
}

std::string_view ShapeName(const VARIANT& v) {
  // Arrays must be tested first: VT_ARRAY is a flag on top of the element type, and the mask below
  // would describe an array of integers as a number.
  if (v.vt & VT_ARRAY) return "an array";
  switch (v.vt & VT_TYPEMASK) {
    case VT_EMPTY:
      return "empty";
    case VT_NULL:
      return "null";
    case VT_BSTR:
      return "a string";
    case VT_BOOL:
      return "a boolean";
    case VT_R4:
    case VT_R8:
      return "a number";
    case VT_RECORD:
      return "a record";
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return "a null object";
    default:
      return "a number";
  }
}

// The object a value holds, or null.
ComPtr<IDispatch> ObjectOf(const VARIANT& v) {
  ComPtr<IDispatch> object;
  if (v.vt == VT_DISPATCH && v.pdispVal) {
    object = ComPtr<IDispatch>(v.pdispVal);
  } else if (v.vt == VT_UNKNOWN && v.punkVal) {
    // An object held as IUnknown has to be asked for IDispatch. If it has none, `object` stays
    // null and the caller treats the value as not being an object.
    v.punkVal->QueryInterface(IDispatch::kIid, object.PutVoid());
  }
  return object;
}

bool IsObjectType(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// The VARTYPE a parameter of a declared type travels as.
VARTYPE StorageType(const DeclaredType& type) {
  // A user-defined type, such as an enumeration, is passed as a 32-bit integer, and an array of
  // them as an array of those.
  if (type.vt == VT_USERDEFINED) return VT_I4;
  if ((type.vt & VT_ARRAY) && (type.vt & VT_TYPEMASK) == VT_USERDEFINED) {
    return static_cast<VARTYPE>(VT_ARRAY | VT_I4);
  }
  return type.vt;
}

// Converts an array value to the declared element type, when one is declared
// and the conversion is one the runtime makes; otherwise leaves it to the callee.
void ConvertArrayTo(const DeclaredType& declared, Variant* value) {
  // A literal such as [1, 2] is built as VT_I4; for a parameter declared as an array of VT_UI4 it
  // is converted here. Values that are not arrays, or already match, are left alone.
  const VARTYPE target = StorageType(declared);
  if (!(target & VT_ARRAY) || !((*value)->vt & VT_ARRAY) || (*value)->vt == target) return;
  const VARTYPE element = target & VT_TYPEMASK;
  // These element types have no plain conversion target, so the callee receives the array as it
  // was built.
  if (element == VT_EMPTY || element == VT_RECORD || element == VT_VARIANT) return;
  Variant converted;
  // On failure the original array stays in place and the callee decides about it, which gives an
  // error that names the argument.
  if (SUCCEEDED(VariantChangeType(converted.Get(), value->Get(), 0, target)))
    *value = std::move(converted);
}

// The parameters of a member that a caller passes (the retval is not passed).
std::vector<const ParamDescription*> PassedParams(const MemberDescription& member) {
  // The pointers refer into the member's own parameter list and are valid only as long as its
  // description is.
  std::vector<const ParamDescription*> passed;
  for (const ParamDescription& param : member.params) {
    if (param.direction != ParamDirection::kRetval) passed.push_back(&param);
  }
  return passed;
}

// The interface has a Get() that takes nothing: its values are loaded by it.
bool HasPlainGet(const InterfaceDescription* description) {
  if (!description) return false;
  return std::any_of(description->members.begin(), description->members.end(),
                     [](const MemberDescription& m) {
                       return m.kind == MemberKind::kMethod && m.name == "Get" && m.params.empty();
                     });
}

const ParamDescription* RetvalOf(const MemberDescription& member) {
  // Only the last parameter is looked at, since a retval comes last in a COM signature.
  if (!member.params.empty() && member.params.back().direction == ParamDirection::kRetval) {
    return &member.params.back();
  }
  return nullptr;
}

// Folds ASCII letters only. The result is the key of the DISPID cache, so "GetEDID" and "getedid"
// share one entry; KnownId and LookUp must both use it.
std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool IsObjectDeclaration(const DeclaredType& type) {
  const VARTYPE vt = type.vt & VT_TYPEMASK;
  // A bare IDispatch says nothing about the members, so it does not count as a declaration and
  // TypeOf has to find the interface in another way.
  return (vt == VT_DISPATCH || vt == VT_UNKNOWN) && !type.name.empty() && type.name != "IDispatch";
}

std::string MemberLabel(const InterfaceDescription* description, const std::string& name) {
  return (description && !description->name.empty() ? std::string(description->name)
                                                    : "IDispatch") +
         "." + name;
}

// Where a failed read or call went wrong, for its message: the member, and
// the argument or what the member needs when the code says.
std::string CallFailurePlace(HRESULT hr, UINT arg_err, UINT args,
                             const InterfaceDescription* description,
                             const MemberDescription* member, const std::string& name) {
  std::string where = MemberLabel(description, name);
  // COM counts arguments from the end because they are passed in reverse. With 3 arguments, index
  // 0 is the third and index 2 the first, hence the subtraction. The bound check keeps a call
  // without arguments from naming one.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTFOUND) &&
      arg_err < args) {
    where = "argument " + std::to_string(args - arg_err) + " of " + where;
  } else if (hr == DISP_E_BADPARAMCOUNT && member) {
    const auto passed = PassedParams(*member);
    // Invoke accepts calls that leave out the [out] parameters, so the message gives that smaller
    // number.
    const std::size_t without_out =
        static_cast<std::size_t>(std::count_if(passed.begin(), passed.end(), [](auto* p) {
          return p->direction != ParamDirection::kOut;
        }));
    where += " takes " + std::to_string(without_out) + " argument" + (without_out == 1 ? "" : "s");
  } else if (hr == DISP_E_MEMBERNOTFOUND) {
    where += " cannot be read";
  } else if (hr == E_POINTER && member && member->kind == MemberKind::kPropertyGet &&
             HasPlainGet(description)) {
    // The video objects have nothing to read before their Get() loaded it.
    where += "; its values come with Get(): call Get() on it first";
  }
  return where;
}

// Where a failed put went wrong, for its message.
std::string PutFailurePlace(HRESULT hr, UINT arg_err, const std::string& label) {
  if (hr == DISP_E_MEMBERNOTFOUND) return label + " is read-only";
  // Index 0 is the assigned value, which is last in natural order and so first in the reversed
  // block. Other indices belong to the property's index arguments.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) && arg_err == 0)
    return "the value assigned to " + label;
  return label;
}

// The flags of a put of `assigned` (made ready for it) to a property with
// these put members: an object or null goes by reference to an object slot.
WORD PutFlags(const MemberDescription* put, const MemberDescription* put_ref, Value* assigned) {
  // Decides between a put by value and a put by reference, and may change the value to suit. It
  // must run before the value is moved into the argument list.
  const MemberDescription* declared_member = put ? put : put_ref;
  DeclaredType declared;
  if (declared_member && !declared_member->params.empty()) {
    // The new value is the last parameter of a put; index parameters come before it.
    declared = DeclaredType::From(declared_member->params.back().type);
  }
  if (IsObjectType(assigned->variant->vt)) return DISPATCH_PROPERTYPUTREF;
  if (assigned->variant->vt == VT_NULL) {
    // null empties an object slot; a described scalar property gets VT_NULL and refuses it.
    const bool object_property = put_ref || !declared_member || IsObjectType(declared.vt);
    if (!object_property) return DISPATCH_PROPERTYPUT;
    // The null is rebuilt as an empty object pointer, because a by-reference put expects an object
    // type and not VT_NULL.
    assigned->variant = Variant();
    assigned->variant->vt = VT_DISPATCH;
    assigned->variant->pdispVal = nullptr;
    return DISPATCH_PROPERTYPUTREF;
  }
  ConvertArrayTo(declared, &assigned->variant);
  return DISPATCH_PROPERTYPUT;
}

// How a receiver reads in messages: "Display.Color", "Display.GetEDID(...)", "[...]".
std::string PathText(const Expr& expr) {
  // Builds the text from the expression alone, without evaluating anything, so it can be used
  // after a failure. Arguments and indices are shortened to dots.
  switch (expr.kind) {
    case ExprKind::kName:
      return expr.text;
    case ExprKind::kMember:
      return PathText(*expr.object) + "." + expr.text;
    case ExprKind::kCall:
      return PathText(*expr.object) + "(...)";
    case ExprKind::kNew:
      return "new " + expr.text;
    case ExprKind::kArray:
      return "[...]";
    case ExprKind::kIndex:
      return PathText(*expr.object) + "[...]";
    case ExprKind::kRecord:
      return expr.text + "{...}";
    default:
      return "the value";
  }
}

Value LiteralInteger(const Expr& expr) {
  Value value;
  if (expr.negative) {
    // Negating in 64 bits lets -2147483648 through, whose magnitude does not fit a LONG. The cast
    // relies on the magnitude having been limited to that range beforehand.
    value.variant =
        Variant::FromLong(static_cast<LONG>(-static_cast<std::int64_t>(expr.magnitude)));
  } else if (expr.magnitude <= 0x7FFFFFFFull) {
    value.variant = Variant::FromLong(static_cast<LONG>(expr.magnitude));
  } else {
    // Above 0x7FFFFFFF the value becomes unsigned: 4294967295 is kept as VT_UI4 and does not turn
    // into -1.
    value.variant = Variant::FromULong(static_cast<ULONG>(expr.magnitude));
  }
  return value;
}

// The record type of a record value, or null.
const RecordDescription* RecordTypeOf(const VARIANT& v) {
  // Also serves as the test for a usable record: null means another type or a record without its
  // type information.
  return v.vt == VT_RECORD && v.record.pRecInfo ? v.record.pRecInfo->Description() : nullptr;
}

// The element type an array literal's cells share: records of one type make
// an array of that record.
VARTYPE UniformType(const std::vector<Value>& cells) {
  // An empty literal gives no hint of a type, so it becomes an array of VARIANT.
  if (cells.empty()) return VT_VARIANT;
  const RecordDescription* record = RecordTypeOf(*cells.front().variant.Get());
  // Records count as one type only if they share the very same description object; mixed records
  // end up in a VARIANT array.
  if (record && std::all_of(cells.begin(), cells.end(), [&](const Value& cell) {
        return RecordTypeOf(*cell.variant.Get()) == record;
      })) {
    return VT_RECORD;
  }
  bool all_integers = true;
  bool all_objects = true;
  VARTYPE first = cells.front().variant->vt;
  bool same = true;
  for (const Value& cell : cells) {
    const VARIANT& v = *cell.variant.Get();
    if (v.vt != first) same = false;
    // Literals above 0x7FFFFFFF are VT_UI4 and smaller ones VT_I4, so [1, 3000000000] mixes the
    // two. Without negative numbers the cells all fit VT_UI4. [-1, 3000000000] does not, and
    // becomes a VARIANT array.
    const bool non_negative_integer = (v.vt == VT_I4 && v.lVal >= 0) || v.vt == VT_UI4;
    if (!non_negative_integer) all_integers = false;
    // null counts as an object here, so [null, obj] is an array of objects with an empty slot.
    // PutCell makes the matching null pointer.
    if (!(IsObjectType(v.vt) || v.vt == VT_NULL)) all_objects = false;
  }
  if (same && (first == VT_I4 || first == VT_UI4 || first == VT_R8 || first == VT_BSTR ||
               first == VT_BOOL || first == VT_DISPATCH)) {
    return first;
  }
  if (all_integers) return VT_UI4;
  if (all_objects) return VT_DISPATCH;
  return VT_VARIANT;
}

// Stores one cell in the array's element type. The array makes its own copy or reference, so the
// cell keeps what it owns and the converted value can be released on return.
HRESULT PutCell(SAFEARRAY* array, VARTYPE element, const LONG* indices, const Value& cell) {
  if (element == VT_VARIANT) return SafeArrayPutElement(array, indices, cell.variant.Get());
  if (element == VT_RECORD)
    return SafeArrayPutElement(array, indices, cell.variant->record.pvRecord);
  Variant converted;
  HRESULT hr = VariantChangeType(converted.Get(), cell.variant.Get(), 0, element);
  // null is not left to the conversion's outcome: for an object array it is always stored as an
  // empty pointer, so the result code is overwritten.
  if (element == VT_DISPATCH && cell.variant->vt == VT_NULL) {
    converted->vt = VT_DISPATCH;
    converted->pdispVal = nullptr;
    hr = S_OK;
  }
  if (FAILED(hr)) return hr;
  const VARIANT& v = *converted.Get();
  switch (element) {
    case VT_BSTR:
      // SafeArrayPutElement expects the BSTR or interface pointer itself, but the address of the
      // data for plain values. Passing an address in these two cases would store garbage.
      return SafeArrayPutElement(array, indices, v.bstrVal);
    case VT_DISPATCH:
      return SafeArrayPutElement(array, indices, v.pdispVal);
    default:
      // The members of the VARIANT's union start at one address, so this pointer suits any scalar;
      // the array reads as many bytes as its element has.
      return SafeArrayPutElement(array, indices, &v.llVal);
  }
}

}  // namespace evaluation

using namespace evaluation;

namespace {

// Checks class, record and field names against the registered descriptions alone. It evaluates
// nothing and needs no session or server, and it stops at the first problem with that expression's
// column.
bool CheckExprNames(const Expr& expr, SyntaxError* error) {
  const auto fail = [&](std::string message) {
    error->column = expr.column;
    error->message = std::move(message);
    return false;
  };
  if (expr.kind == ExprKind::kNew && !FindClassInfo(expr.text)) {
    return fail("no registered class '" + expr.text + "'");
  }
  if (expr.kind == ExprKind::kRecord) {
    const RecordDescription* description = FindRecordType(expr.text);
    if (!description) return fail("no record type '" + expr.text + "'");
    for (const std::string& name : expr.names) {
      const bool known =
          std::any_of(description->fields.begin(), description->fields.end(),
                      [&](const FieldDescription& f) { return NamesEqual(f.name, name); });
      if (!known)
        return fail("no field '" + name + "' in record " + std::string(description->name));
    }
  }
  // Walks on through the receiver and then the items, so a bad name inside an argument, an index
  // or an array cell is found as well.
  if (expr.object && !CheckExprNames(*expr.object, error)) return false;
  for (const auto& item : expr.items)
    if (!CheckExprNames(*item, error)) return false;
  return true;
}

}  // namespace

// An absent target or value is accepted, since not every kind of statement has both.
bool CheckNames(const Statement& statement, SyntaxError* error) {
  if (statement.target && !CheckExprNames(*statement.target, error)) return false;
  return !statement.value || CheckExprNames(*statement.value, error);
}

// Lists the codes that mean the server could not be reached or went away during a call. FailCode
// uses it to choose the kind of error, so a code added here changes how it is reported for every
// statement.
bool IsTransportFailure(HRESULT hr) {
  switch (hr) {
    case CO_E_SERVER_EXEC_FAILURE:
    case CO_E_OBJNOTCONNECTED:
    case RPC_E_DISCONNECTED:
    case RPC_E_SERVERFAULT:
    case RPC_E_TIMEOUT:
    case RPC_E_VERSION_MISMATCH:
    case RPC_E_ACCESS_DENIED:
    case HRESULT_FROM_WIN32(RPC_S_SERVER_TOO_BUSY):
      return true;
    default:
      return false;
  }
}

// The provider is kept as a plain pointer and used on later calls, so it must stay valid for as
// long as the session is used.
Session::Session(RootProvider* provider) : provider_(provider) {}

// Null means there is no such variable, which callers use as a test. The pointer refers into the
// session's own table, so copy the value before changing variables.
const Value* Session::Variable(const std::string& name) const {
  auto it = variables_.find(name);
  return it == variables_.end() ? nullptr : &it->second;
}

// Creates the root object on first use and keeps it, so statements that need no server never start
// one. A failed creation is not remembered, and the next call tries again.
bool Session::Root(ComPtr<IDispatch>* root, EvalError* error) {
  if (!root_ && root_failure_) {
    // Queue tried first: the statement run on its own reports that failure.
    *error = std::move(*root_failure_);
    // A stored failure is handed out once and then cleared, so the next statement makes a fresh
    // attempt.
    root_failure_.reset();
    return false;
  }
  if (!root_) {
    IDispatch* created = nullptr;
    HRESULT hr = provider_->CreateRoot(&created);
    if (FAILED(hr) || !created) {
      // A success code without an object would give an error that reads like a success, so it gets
      // a failing code.
      if (SUCCEEDED(hr)) hr = E_POINTER;
      std::string message = "could not reach or start the server (creating " +
                            std::string(provider_->RootName()) + "): " + FormatHResult(hr);
      if (const std::string detail = provider_->LastFailure(); !detail.empty())
        message += ": " + detail;
      return Fail(error, std::move(message), hr, EvalError::Kind::kUnreachable);
    }
    // Attach takes over the reference that CreateRoot handed out. Copying the pointer with an
    // added reference would leak one.
    root_ = ComPtr<IDispatch>::Attach(created);
  }
  *root = root_;
  return true;
}

// Finds the description by the cheapest route: the cached root entry, the declared name, the
// provider's name for the root, and last a question to the object itself, if may_ask permits. Null
// means nothing is known and the caller must work by late binding alone. Entries are handed out
// and kept as pointers into types_, so they must not move.
Session::TypeEntry* Session::TypeOf(IDispatch* object, const DeclaredType& declared, bool may_ask) {
  // Without the object (the result of a batch's earlier read) only a declared type serves.
  if (!object && !IsObjectDeclaration(declared)) return nullptr;
  // Before any call on an object: its replies may carry records, which decode
  // by the registered libraries.
  RegisterTypeLibraries();
  const bool is_root = object && object == root_.Get();
  if (is_root && root_type_) return root_type_;
  std::string name = IsObjectDeclaration(declared) ? declared.name : std::string();
  if (name.empty() && is_root) name = std::string(provider_->RootInterface());
  if (!name.empty()) {
    auto it = types_.find(name);
    if (it != types_.end()) return &it->second;
  }
  ComPtr<ITypeInfo> holder;
  const InterfaceDescription* description = name.empty() ? nullptr : FindLibraryInterface(name);
  if (!description) {
    // Not declared, or declared as an interface no registered library has.
    if (!may_ask) return nullptr;
    // The holder keeps the type information obtained from the object; it goes into the entry below
    // so that the description outlives this call.
    description = DescribeObject(object, &holder);
    if (!description || description->name.empty()) return nullptr;
    name = std::string(description->name);
  }
  // An object may name an interface that is already cached. try_emplace then keeps the first
  // entry, with its collected DISPIDs, and the new holder is dropped.
  auto [it, added] = types_.try_emplace(name);
  TypeEntry& entry = it->second;
  if (added) {
    entry.holder = std::move(holder);
    entry.description = description;
  }
  if (is_root) root_type_ = &entry;
  return &entry;
}

// Describes what a read returns, so that the next member access or the printing of the value can
// use it. Without a described retval the type stays empty. An "Error" member whose type has no
// codes of its own gets those registered for its interface.
DeclaredType Session::ResultType(const InterfaceDescription* description,
                                 const MemberDescription* member) {
  DeclaredType type;
  if (const ParamDescription* retval = member ? RetvalOf(*member) : nullptr) {
    type = DeclaredType::From(retval->type);
    type.codes = CodesOf(retval->type);
    if (!type.codes && description && NamesEqual(member->name, "Error"))
      type.codes = ServerCodesOf(description->name);
  }
  return type;
}

// Reads several members as a unit: one failure makes the whole call fail. The first failed entry
// is the one reported, because the batch stops there.
bool Session::ReadMembers(std::span<const MemberRead> reads, std::vector<Value>* values,
                          EvalError* error) {
  std::vector<EvalError> errors;
  if (!Read(reads, BatchCallMode::kStopAtFailure, values, &errors, error)) return false;
  for (const EvalError& failed : errors) {
    if (FAILED(failed.hr)) {
      *error = failed;
      return false;
    }
  }
  return true;
}

// Returns true even if single reads failed, so the caller must look at `errors` entry by entry.
// False means that the batch itself could not be prepared or sent.
bool Session::ReadEach(std::span<const MemberRead> reads, std::vector<Value>* values,
                       std::vector<EvalError>* errors, EvalError* error) {
  return Read(reads, BatchCallMode::kEach, values, errors, error);
}

// Works in two phases: names and types are resolved for all reads first, then one CallAll fetches
// them together. A mistake in any read is found before the batch is sent.
bool Session::Read(std::span<const MemberRead> reads, BatchCallMode mode,
                   std::vector<Value>* values, std::vector<EvalError>* errors, EvalError* error) {
  values->clear();
  errors->clear();
  std::vector<BatchCall> gets(reads.size());
  std::vector<const InterfaceDescription*> descriptions(reads.size());
  std::vector<DeclaredType> types(reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const MemberRead& read = reads[i];
    ComPtr<IDispatch> object;
    DeclaredType declared;
    if (read.object) {
      object = ObjectOf(*read.object->variant.Get());
      declared = read.object->type;
      if (!object)
        return Fail(error, "no object to read '" + read.name + "' of", DISP_E_TYPEMISMATCH);
    } else if (read.from < i) {
      // The receiver is the result of an earlier read and does not exist yet, so only that read's
      // declared type can tell which members it has. This is why a read may refer only to one
      // before it.
      declared = types[read.from];
    } else {
      return Fail(error, "a batch read names a later read", E_INVALIDARG);
    }
    TypeEntry* entry = TypeOf(object.Get(), declared);
    if (!entry || !entry->description) {
      return Fail(error, "no described interface to read '" + read.name + "' of", E_INVALIDARG);
    }
    // From the library (LookUp asks an object only for a name it lacks).
    DISPID dispid = DISPID_UNKNOWN;
    const auto& members = entry->description->members;
    // Without an object LookUp has nobody to ask about an unknown name and would call through a
    // null pointer, so the name must be in the description.
    if (!object && std::none_of(members.begin(), members.end(), [&](const MemberDescription& m) {
          return NamesEqual(m.name, read.name);
        })) {
      return Fail(error,
                  "no member '" + read.name + "' on " + std::string(entry->description->name),
                  DISP_E_UNKNOWNNAME);
    }
    if (!LookUp(object.Get(), entry, read.name, &dispid, error)) return false;
    descriptions[i] = entry->description;
    types[i] = ResultType(entry->description, FindReadMember(*entry->description, dispid));
    gets[i] = {object.Get(), read.from, dispid};
  }
  std::vector<BatchCallResult> results;
  if (HRESULT hr = provider_->CallAll(gets, mode, &results); FAILED(hr)) {
    return FailCode(error, hr, "reading " + std::to_string(reads.size()) + " members");
  }
  values->resize(reads.size());
  errors->resize(reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    // A batch that stopped early may return fewer results than requested; the missing ones count
    // as aborted.
    const HRESULT hr = i < results.size() ? results[i].hr : E_ABORT;
    if (FAILED(hr)) {
      std::string where = MemberLabel(descriptions[i], reads[i].name);
      if (hr == DISP_E_MEMBERNOTFOUND) where += " cannot be read";
      FailCode(&(*errors)[i], hr, where);
      // Entries after the first failure keep their default value and error in this mode, so only
      // the failing one carries a message.
      if (mode == BatchCallMode::kStopAtFailure) break;
      continue;
    }
    (*values)[i] = {std::move(results[i].value), types[i]};
  }
  return true;
}

bool Session::Execute(const Statement& statement, StatementResult* result, EvalError* error) {
  *result = StatementResult();
  switch (statement.kind) {
    case StatementKind::kExpression: {
      if (!EvaluateInto(*statement.value, &result->value, &result->outs, error)) return false;
      // Tells a method that returns nothing from a result that is empty but has a declared type;
      // the latter still counts as a value.
      result->has_value =
          result->value.variant->vt != VT_EMPTY || result->value.type.vt != VT_EMPTY;
      return true;
    }
    case StatementKind::kBind: {
      if (!EvaluateInto(*statement.value, &result->value, &result->outs, error)) return false;
      result->has_value = true;
      // The variable is bound only after the evaluation has succeeded, so a failed statement
      // leaves its old value in place.
      Bind(statement.target->text, result->value);
      return true;
    }
    case StatementKind::kAssign:
      return Assign(statement, error);
  }
  return false;
}

bool Session::Evaluate(const Expr& expr, Value* value, EvalError* error) {
  // Nobody collects the [out] values here, but Invoke still stores them in the variables that were
  // passed.
  return EvaluateInto(expr, value, nullptr, error);
}

// Dispatches on the kind of expression and recurses for the parts. `value` is cleared first, so
// that after a failure it does not hold the result of an earlier evaluation.
bool Session::EvaluateInto(const Expr& expr, Value* value, std::vector<OutValue>* outs,
                           EvalError* error) {
  *value = Value();
  switch (expr.kind) {
    case ExprKind::kInteger:
      *value = LiteralInteger(expr);
      return true;
    case ExprKind::kFloat:
      value->variant = Variant::FromDouble(expr.real);
      return true;
    case ExprKind::kString:
      value->variant = Variant::FromUtf8(expr.text);
      return true;
    case ExprKind::kBool:
      value->variant = Variant::FromBool(expr.boolean);
      return true;
    case ExprKind::kNull:
      value->variant->vt = VT_NULL;
      return true;
    case ExprKind::kName:
      return EvaluateName(expr, value, outs, error);
    case ExprKind::kArray:
      return EvaluateArray(expr, value, error);
    case ExprKind::kNew:
      return EvaluateNew(expr, value, error);
    case ExprKind::kIndex:
      return EvaluateIndex(expr, value, error);
    case ExprKind::kRecord:
      return EvaluateRecord(expr, value, error);
    case ExprKind::kMember: {
      ComPtr<IDispatch> object;
      DeclaredType type;
      Value record;
      // One syntax covers objects and records. A null object after success means that the left
      // side was a record, and the field is then read locally without a call.
      if (!EvaluateObject(*expr.object, &object, &type, error, &record)) return false;
      if (!object) return ReadField(record, expr.text, value, error);
      return Invoke(object.Get(), type, expr.text, nullptr, value, outs, error);
    }
    case ExprKind::kCall: {
      const Expr& callee = *expr.object;
      ComPtr<IDispatch> object;
      DeclaredType type;
      // The callee is not evaluated as a value of its own, which would already read the member.
      // Only its receiver is, and the name goes to Invoke together with the arguments.
      if (!Receiver(callee, &object, &type, error)) return false;
      return Invoke(object.Get(), type, callee.text, &expr.items, value, outs, error);
    }
  }
  return Fail(error, "cannot evaluate this expression", E_INVALIDARG);
}

// Finds the object that a member name applies to: the left side of the dot, or the root object for
// a bare name. No record is accepted here, so a call or put on a record fails as not being an
// object.
bool Session::Receiver(const Expr& member, ComPtr<IDispatch>* object, DeclaredType* type,
                       EvalError* error) {
  if (member.kind == ExprKind::kMember) return EvaluateObject(*member.object, object, type, error);
  *type = DeclaredType();
  return Root(object, error);
}

// A name is tried as a variable, the root's name, an enumeration member and finally a member of
// the root. The order means that a variable hides everything else, and that the first and third
// cases need no server.
bool Session::EvaluateName(const Expr& expr, Value* value, std::vector<OutValue>* outs,
                           EvalError* error) {
  if (const Value* variable = Variable(expr.text)) {
    *value = *variable;
    return true;
  }
  if (NamesEqual(expr.text, provider_->RootName())) {
    ComPtr<IDispatch> root;
    if (!Root(&root, error)) return false;
    value->variant = Variant::FromDispatch(root.Get());
    if (const std::string_view declared = provider_->RootInterface(); !declared.empty()) {
      value->type = {VT_DISPATCH, std::string(declared)};
    }
    return true;
  }
  const EnumDescription* enumeration = nullptr;
  if (const EnumMember* member = FindEnumerationMember(expr.text, &enumeration)) {
    value->variant = Variant::FromLong(member->value);
    // The enumeration's name stays with the value, so it is more than a plain number to whoever
    // prints or passes it on.
    value->type = {VT_USERDEFINED, std::string(enumeration->name)};
    return true;
  }
  ComPtr<IDispatch> root;
  if (!Root(&root, error)) return false;
  return Invoke(root.Get(), DeclaredType(), expr.text, nullptr, value, outs, error);
}

// Evaluates an expression that has to be an object. With `record` given, a record is accepted too
// and reported through a null *object; without it, a record is an error.
bool Session::EvaluateObject(const Expr& expr, ComPtr<IDispatch>* object, DeclaredType* type,
                             EvalError* error, Value* record) {
  Value value;
  if (!Evaluate(expr, &value, error)) return false;
  if (record && RecordTypeOf(*value.variant.Get())) {
    *object = nullptr;
    *record = std::move(value);
    return true;
  }
  *object = ObjectOf(*value.variant.Get());
  *type = std::move(value.type);
  if (*object && expr.kind == ExprKind::kName && !IsObjectDeclaration(*type)) {
    // A variable holding an object of no declared type (from `new`, say)
    // remembers the interface the object named, so it is asked only once.
    auto variable = variables_.find(expr.text);
    TypeEntry* entry = variable == variables_.end() ? nullptr : TypeOf(object->Get(), *type);
    if (entry) {
      *type = {VT_DISPATCH, std::string(entry->description->name)};
      // The discovered name is stored in the variable, so a later use finds the description by
      // name and does not ask the object again.
      variable->second.type = *type;
    }
  }
  if (*object) return true;
  return Fail(error,
              "'" + PathText(expr) + "' is not an object (it is " +
                  std::string(ShapeName(*value.variant.Get())) + ")",
              DISP_E_TYPEMISMATCH);
}

// Evaluates the cells in reading order into one flat list, picks an element type they share, then
// copies them into a new array. The type cannot be chosen earlier, since it depends on all the
// cells.
bool Session::EvaluateArray(const Expr& expr, Value* value, EvalError* error) {
  // The parser has checked the shape: rows of one length, or plain values.
  const bool nested = !expr.items.empty() && expr.items.front()->kind == ExprKind::kArray;
  std::vector<Value> cells;
  std::size_t rows = 1;
  std::size_t columns = expr.items.size();
  if (nested) {
    rows = expr.items.size();
    columns = expr.items.front()->items.size();
  }
  const auto add_cell = [&](const Expr& cell_expr) {
    Value cell;
    if (!Evaluate(cell_expr, &cell, error)) return false;
    cells.push_back(std::move(cell));
    return true;
  };
  for (const auto& item : expr.items) {
    if (!nested) {
      if (!add_cell(*item)) return false;
      continue;
    }
    for (const auto& cell_expr : item->items)
      if (!add_cell(*cell_expr)) return false;
  }
  const VARTYPE element = UniformType(cells);
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(columns), 0}};
  // For a plain list the only dimension is the number of items, so the column bound moves into
  // first place.
  if (!nested) bounds[0] = bounds[1];
  // Borrowed from the first cell, which stays alive in `cells` until the array has been created.
  // UniformType has ensured that all cells have this record type.
  IRecordInfo* record_info =
      element == VT_RECORD ? cells.front().variant->record.pRecInfo : nullptr;
  OwnedSafeArray array(SafeArrayCreateEx(element, nested ? 2 : 1, bounds, record_info));
  if (!array) return FailCode(error, E_OUTOFMEMORY, "creating an array");
  for (std::size_t i = 0; i < cells.size(); ++i) {
    LONG indices[2];
    if (nested) {
      // Turns the flat position back into row and column: with 3 columns, cell 4 is row 1, column
      // 1. With empty rows there are no cells, so no division by zero takes place.
      indices[0] = static_cast<LONG>(i / columns);
      indices[1] = static_cast<LONG>(i % columns);
    } else {
      indices[0] = static_cast<LONG>(i);
    }
    HRESULT hr = PutCell(array.get(), element, indices, cells[i]);
    if (FAILED(hr)) return FailCode(error, hr, "array element " + std::to_string(i + 1));
  }
  value->variant->vt = static_cast<VARTYPE>(VT_ARRAY | element);
  // Ownership passes to the variant only here; on the earlier error returns the owning wrapper
  // frees the array.
  value->variant->parray = array.release();
  return true;
}

// Needs a value that holds a record, which EvaluateObject has confirmed, because the description
// is used without a null check.
bool Session::ReadField(const Value& record, const std::string& name, Value* value,
                        EvalError* error) {
  const VARIANT& r = *record.variant.Get();
  const RecordDescription* description = RecordTypeOf(r);
  for (const FieldDescription& field : description->fields) {
    if (!NamesEqual(field.name, name)) continue;
    // The field is requested by its described spelling, not the script's, so a difference in case
    // does no harm.
    std::u16string wide = Utf16FromUtf8(field.name);
    HRESULT hr = r.record.pRecInfo->GetField(r.record.pvRecord, wide.c_str(), value->variant.Get());
    if (FAILED(hr))
      return FailCode(error, hr, "field " + name + " of " + std::string(description->name));
    value->type = DeclaredType::From(field.type);
    return true;
  }
  return Fail(error, "no field '" + name + "' in record " + std::string(description->name),
              DISP_E_UNKNOWNNAME);
}

bool Session::EvaluateIndex(const Expr& expr, Value* value, EvalError* error) {
  Value array_value;
  if (!Evaluate(*expr.object, &array_value, error)) return false;
  return IndexInto(expr, array_value, value, error);
}

// Takes an array that is already evaluated, while the indices are evaluated here, one for each
// dimension. The result is a copy that does not depend on the array.
bool Session::IndexInto(const Expr& expr, const Value& array_value, Value* value,
                        EvalError* error) {
  const VARIANT& v = *array_value.variant.Get();
  SAFEARRAY* array = (v.vt & VT_ARRAY) ? v.parray : nullptr;
  if (!array) {
    return Fail(error,
                "'" + PathText(*expr.object) + "' is not an array (it is " +
                    std::string(ShapeName(v)) + ")",
                DISP_E_TYPEMISMATCH);
  }
  const UINT dims = SafeArrayGetDim(array);
  if (expr.items.size() != dims) {
    return Fail(error,
                "'" + PathText(*expr.object) + "' has " + std::to_string(dims) + " dimension" +
                    (dims == 1 ? "" : "s") + "; give " +
                    (dims == 1 ? "one index" : "an index per dimension"),
                DISP_E_BADINDEX);
  }
  LONG indices[2] = {0, 0};
  for (std::size_t d = 0; d < expr.items.size(); ++d) {
    Value index;
    if (!Evaluate(*expr.items[d], &index, error)) return false;
    Variant number;
    // The index is converted to a LONG first, so an unsigned integer or another convertible value
    // works as well as a plain VT_I4.
    if (FAILED(VariantChangeType(number.Get(), index.variant.Get(), 0, VT_I4))) {
      return Fail(error,
                  "column " + std::to_string(expr.items[d]->column) + ": an index is a number",
                  DISP_E_TYPEMISMATCH);
    }
    // Should the bounds not be readable, 0 and -1 form an empty range and any index is refused.
    // Dimensions count from 1 in these calls, hence d + 1.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, static_cast<UINT>(d + 1), &lower);
    SafeArrayGetUBound(array, static_cast<UINT>(d + 1), &upper);
    // The array's own bounds apply, with no counting from the end: with bounds 0 and 2, both -1
    // and 3 are refused.
    if (number->lVal < lower || number->lVal > upper) {
      return Fail(error,
                  "index " + std::to_string(number->lVal) + " is outside " +
                      PathText(*expr.object) + " (" + std::to_string(lower) + " to " +
                      std::to_string(upper) + ")",
                  DISP_E_BADINDEX);
    }
    indices[d] = number->lVal;
  }
  // The storage type comes from the array itself, since the declared type may be absent or name an
  // enumeration.
  VARTYPE element = VT_EMPTY;
  SafeArrayGetVartype(array, &element);
  // The element inherits the declared name without the array flag, so a member access on an
  // element of an object array finds its interface.
  const DeclaredType declared =
      (array_value.type.vt & VT_ARRAY)
          ? DeclaredType{static_cast<VARTYPE>(array_value.type.vt & ~VT_ARRAY),
                         array_value.type.name}
          : DeclaredType{};
  Variant cell;
  HRESULT hr = S_OK;
  if (element == VT_VARIANT) {
    hr = SafeArrayGetElement(array, indices, cell.Get());
  } else if (element == VT_RECORD) {
    ComPtr<IRecordInfo> info;
    void* slot = nullptr;
    hr = SafeArrayGetRecordInfo(array, info.Put());
    if (SUCCEEDED(hr)) hr = SafeArrayPtrOfIndex(array, indices, &slot);
    // The element is copied into a record of its own, so the result stays valid after the array is
    // released. Until the copy has succeeded, `copy` belongs to this block and is destroyed on
    // failure.
    void* copy = SUCCEEDED(hr) ? info->RecordCreate() : nullptr;
    if (SUCCEEDED(hr) && !copy) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = info->RecordCopy(slot, copy);
    if (SUCCEEDED(hr)) {
      cell->vt = VT_RECORD;
      cell->record.pvRecord = copy;
      cell->record.pRecInfo = info.Detach();
    } else if (copy) {
      info->RecordDestroy(copy);
    }
  } else {
    // GetElement writes the element's own storage: a new BSTR, an added reference.
    hr = SafeArrayGetElement(array, indices, &cell->llVal);
    // The type is set only after a successful read. Otherwise the variant would try to release a
    // BSTR or an object that was never written.
    if (SUCCEEDED(hr)) cell->vt = element;
  }
  if (FAILED(hr)) return FailCode(error, hr, "reading " + PathText(expr));
  value->variant = std::move(cell);
  value->type = declared;
  return true;
}

// Creates an empty record and puts the named fields in one by one; fields left out keep what
// RecordCreate gave them. The fields are set in the order written, so if a name is repeated the
// last one stands.
bool Session::EvaluateRecord(const Expr& expr, Value* value, EvalError* error) {
  const RecordDescription* description = FindRecordType(expr.text);
  if (!description)
    return Fail(error, "no record type '" + expr.text + "'", TYPE_E_ELEMENTNOTFOUND);
  ComPtr<IRecordInfo> info;
  if (HRESULT hr = CreateRecordInfo(*description, info.Put()); FAILED(hr)) {
    return FailCode(error, hr, "record " + expr.text);
  }
  void* record = info->RecordCreate();
  if (!record) return FailCode(error, E_OUTOFMEMORY, "record " + expr.text);
  // The variant takes over the record before any field is evaluated, so the error returns in the
  // loop release it.
  Variant result;
  result->vt = VT_RECORD;
  result->record.pvRecord = record;
  result->record.pRecInfo = info.Detach();
  for (std::size_t i = 0; i < expr.items.size(); ++i) {
    Value field;
    if (!Evaluate(*expr.items[i], &field, error)) return false;
    // Names and items run in parallel: the name at i belongs to the expression at i.
    std::u16string name = Utf16FromUtf8(expr.names[i]);
    HRESULT hr = result->record.pRecInfo->PutField(record, name.c_str(), field.variant.Get());
    if (FAILED(hr)) return FailCode(error, hr, "field " + expr.names[i] + " of " + expr.text);
  }
  value->variant = std::move(result);
  value->type = {VT_RECORD, std::string(description->name)};
  return true;
}

// Looks the class up by name and has the provider create it by its CLSID. A success code without
// an object is reported as E_POINTER.
bool Session::EvaluateNew(const Expr& expr, Value* value, EvalError* error) {
  const ClassInfo* info = FindClassInfo(expr.text);
  if (!info) return Fail(error, "no registered class '" + expr.text + "'", REGDB_E_CLASSNOTREG);
  IDispatch* created = nullptr;
  HRESULT hr = provider_->CreateInstance(info->clsid, &created);
  if (FAILED(hr) || !created) {
    return FailCode(error, SUCCEEDED(hr) ? E_POINTER : hr, "creating " + std::string(info->name));
  }
  // The reference that CreateInstance returned moves into the variant, so it is not added again.
  value->variant->vt = VT_DISPATCH;
  value->variant->pdispVal = created;
  // Not declared as the class's default interface: the object itself says
  // which interface it answers with, once (see EvaluateObject).
  return true;
}

// Answers from the cache or the interface's description, without a call to the object. False only
// means that the name is not known here; LookUp may still ask.
bool Session::KnownId(TypeEntry* type, const std::string& name, DISPID* dispid) {
  if (!type) return false;
  std::string folded = FoldName(name);
  if (auto it = type->ids.find(folded); it != type->ids.end()) {
    *dispid = it->second;
    return true;
  }
  // The library that describes the interface gives its DISPIDs: the
  // server's dispatch is built from the same description.
  if (!type->description) return false;
  for (const MemberDescription& member : type->description->members) {
    if (NamesEqual(member.name, name)) {
      *dispid = member.dispid;
      // Remembered under the folded name, so the list of members is searched once per name.
      type->ids.emplace(std::move(folded), *dispid);
      return true;
    }
  }
  return false;
}

// Tries KnownId first and only then asks the object with GetIDsOfNames. The object must not be
// null in that second case. An unknown name gets a message with the closest known one.
bool Session::LookUp(IDispatch* object, TypeEntry* type, const std::string& name, DISPID* dispid,
                     EvalError* error) {
  if (KnownId(type, name, dispid)) return true;
  const std::string folded = type ? FoldName(name) : std::string();
  // Counts only lookups that go to the object; names answered by KnownId are not included.
  ++name_lookups_;
  std::u16string wide = Utf16FromUtf8(name);
  LPOLESTR names[] = {wide.data()};
  HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, dispid);
  if (hr == DISP_E_UNKNOWNNAME) {
    const std::string on =
        type && type->description ? std::string(type->description->name) : InterfaceNameOf(object);
    std::vector<std::string_view> candidates;
    if (type && type->description) {
      for (const MemberDescription& member : type->description->members)
        candidates.push_back(member.name);
    }
    // A bare name may have been meant as an enumeration member.
    if (object == root_.Get()) {
      for (const EnumDescription* enumeration : AllEnumerations()) {
        for (const EnumMember& member : enumeration->members) candidates.push_back(member.name);
      }
    }
    std::string message = "no member '" + name + "' on " + on;
    if (const std::string closest = ClosestName(name, candidates); !closest.empty()) {
      message += "; did you mean '" + closest + "'?";
    }
    return Fail(error, std::move(message), hr);
  }
  if (FAILED(hr)) return FailCode(error, hr, "looking up " + name);
  // Stored only after success, so a name that failed is asked for again next time.
  if (type) type->ids.emplace(folded, *dispid);
  return true;
}

// The argument block of one Invoke: values in natural order, then reversed.
struct Session::Call {
  std::vector<Variant> values;  // by-value arguments and by-reference storage
  std::vector<bool> by_reference;
  std::vector<bool> variant_reference;  // a VARIANT parameter: the byref points at the variant
  std::vector<const ParamDescription*> params;  // null when not described
  std::vector<const Expr*> sources;  // the argument's expression, null for an omitted [out]
  // Flat copies that own nothing. `values` must stay unchanged while they are in use and is what
  // frees the data.
  std::vector<VARIANT> reversed;

  // Lays the arguments out as IDispatch wants them, last one first. The returned block points into
  // `reversed`, so this object has to outlive the Invoke call and Build must not run again before
  // it.
  DISPPARAMS Build() {
    reversed.clear();
    for (std::size_t i = values.size(); i-- > 0;) {
      VARIANT arg;
      VariantInit(&arg);
      if (by_reference[i]) {
        VARIANT& storage = *values[i].Get();
        if (variant_reference[i]) {
          arg.vt = VT_BYREF | VT_VARIANT;
          arg.pvarVal = &storage;
        } else {
          // The reference points at the value inside our own storage, and its type is that
          // storage's type. The callee's new value therefore lands in `values`, where Invoke
          // collects it.
          arg.vt = static_cast<VARTYPE>(VT_BYREF | storage.vt);
          arg.byref = &storage.llVal;
        }
      } else {
        arg = *values[i].Get();  // borrowed: values keeps ownership
      }
      reversed.push_back(arg);
    }
    DISPPARAMS block;
    block.rgvarg = reversed.empty() ? nullptr : reversed.data();
    block.cArgs = static_cast<UINT>(reversed.size());
    return block;
  }
};

// Reads a property or calls a method; `args` is null for a plain read. It finds the DISPID,
// evaluates the arguments, shapes them by the member's description, makes the call and then hands
// out the [out] values. Arguments are evaluated after the name lookup, so an unknown member fails
// before any argument has an effect.
bool Session::Invoke(IDispatch* object, const DeclaredType& type, const std::string& name,
                     const std::vector<std::unique_ptr<Expr>>* args, Value* value,
                     std::vector<OutValue>* outs, EvalError* error) {
  TypeEntry* entry = TypeOf(object, type);
  DISPID dispid = DISPID_UNKNOWN;
  if (!LookUp(object, entry, name, &dispid, error)) return false;
  const InterfaceDescription* description = entry ? entry->description : nullptr;
  const MemberDescription* member = description ? FindReadMember(*description, dispid) : nullptr;
  // Built only for a message: a statement that succeeds needs no label.
  auto label = [&] { return MemberLabel(description, name); };

  // Evaluate the arguments first; [out] parameters the caller left out get storage.
  std::vector<Value> given;
  std::vector<const Expr*> given_sources;
  if (args) {
    for (const auto& arg : *args) {
      Value v;
      if (!Evaluate(*arg, &v, error)) return false;
      given.push_back(std::move(v));
      given_sources.push_back(arg.get());
    }
  }
  std::vector<const ParamDescription*> passed;
  if (member) passed = PassedParams(*member);
  const std::size_t without_out = static_cast<std::size_t>(std::count_if(
      passed.begin(), passed.end(), [](auto* p) { return p->direction != ParamDirection::kOut; }));
  // The description is used only if the count fits, either with all parameters or without the
  // [out] ones. Otherwise the arguments go by value as they are, and the object judges their
  // number.
  const bool described = member && (given.size() == passed.size() || given.size() == without_out);

  auto call = std::make_unique<Call>();
  if (described) {
    std::size_t next = 0;
    // With 1 [in] and 2 [out] parameters, one argument means both [out] ones get storage here, and
    // three mean all were given. A count in between is not treated as described.
    const bool omit_out = given.size() != passed.size();
    for (const ParamDescription* param : passed) {
      const DeclaredType declared = DeclaredType::From(param->type);
      Variant slot;
      const Expr* source = nullptr;
      // Both [out] and [in, out] travel by reference; a pure [in] argument is passed by value.
      bool by_reference = param->direction != ParamDirection::kIn;
      const bool variant_reference = by_reference && StorageType(declared) == VT_VARIANT;
      if (param->direction == ParamDirection::kOut && omit_out) {
        // Storage of the declared type, empty.
        slot->vt = StorageType(declared);
      } else {
        slot = std::move(given[next].variant);
        source = given_sources[next];
        ++next;
        if (by_reference) {
          const VARTYPE target = StorageType(declared);
          if (target == VT_VARIANT) {
            // What was passed for an [out] parameter only says where the result goes. Its old
            // value is dropped, so that the callee gets empty storage.
            if (param->direction == ParamDirection::kOut) slot = Variant();
          } else if (param->direction == ParamDirection::kOut) {
            slot = Variant();
            slot->vt = target;
          } else if (slot->vt != target) {
            // By reference the storage must have exactly the declared type, because the callee
            // writes into it directly. An [in, out] value of another type is therefore converted
            // first, and a failure ends the call.
            Variant converted;
            HRESULT hr = VariantChangeType(converted.Get(), slot.Get(), 0, target);
            if (FAILED(hr)) {
              return FailCode(error, hr, "argument " + std::to_string(next) + " of " + label());
            }
            slot = std::move(converted);
          }
        } else {
          ConvertArrayTo(declared, &slot);
        }
      }
      call->values.push_back(std::move(slot));
      call->by_reference.push_back(by_reference);
      call->variant_reference.push_back(variant_reference);
      call->params.push_back(param);
      call->sources.push_back(source);
    }
  } else {
    for (std::size_t i = 0; i < given.size(); ++i) {
      call->values.push_back(std::move(given[i].variant));
      call->by_reference.push_back(false);
      call->variant_reference.push_back(false);
      call->params.push_back(nullptr);
      call->sources.push_back(given_sources[i]);
    }
  }

  DISPPARAMS params = call->Build();
  Variant result;
  UINT arg_err = 0;
  // Method and property-get are requested together, so one path serves both `X` and `X()`,
  // whichever the object implements.
  HRESULT hr = object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, kReadFlags, &params,
                              result.Get(), nullptr, &arg_err);
  if (FAILED(hr)) {
    return FailCode(error, hr,
                    CallFailurePlace(hr, arg_err, params.cArgs, description, member, name));
  }
  value->variant = std::move(result);
  if (member && RetvalOf(*member)) value->type = ResultType(description, member);
  // New values of [out] and [in, out] parameters; a variable passed by name takes its new value.
  for (std::size_t i = 0; i < call->values.size(); ++i) {
    if (!call->by_reference[i]) continue;
    Value out;
    // The storage now holds what the callee wrote. It is moved out, so `values` cannot be used for
    // another call.
    out.variant = std::move(call->values[i]);
    out.type = DeclaredType::From(call->params[i]->type);
    const Expr* source = call->sources[i];
    // Only a bare name that is already a variable receives the new value; for any other expression
    // it is reported through `outs` alone.
    if (source && source->kind == ExprKind::kName && Variable(source->text))
      Bind(source->text, out);
    if (outs) outs->push_back({call->params[i]->name, std::move(out)});
  }
  return true;
}

// Puts a property, with or without index arguments. Order matters: receiver, name, indices and
// then the value are evaluated, and the put is sent last, so a failure in any of them sends
// nothing.
bool Session::Assign(const Statement& statement, EvalError* error) {
  const Expr& target = *statement.target;
  // For an indexed put such as a.B(1) = x the target parses as a call. Its callee names the
  // property and its items are the indices.
  const Expr& member_expr = target.kind == ExprKind::kCall ? *target.object : target;
  ComPtr<IDispatch> object;
  DeclaredType type;
  if (!Receiver(member_expr, &object, &type, error)) return false;
  TypeEntry* entry = TypeOf(object.Get(), type);
  const std::string& name = member_expr.text;
  DISPID dispid = DISPID_UNKNOWN;
  if (!LookUp(object.Get(), entry, name, &dispid, error)) return false;
  const InterfaceDescription* description = entry ? entry->description : nullptr;
  const std::string label = MemberLabel(description, name);
  const MemberDescription* put = nullptr;
  const MemberDescription* put_ref = nullptr;
  if (description) {
    // Both kinds of put are looked up because a property may have either or both, and PutFlags
    // needs to know which.
    put = FindMember(*description, dispid, MemberKind::kPropertyPut);
    put_ref = FindMember(*description, dispid, MemberKind::kPropertyPutRef);
  }

  std::vector<Variant> values;  // index arguments in natural order, then the value
  if (target.kind == ExprKind::kCall) {
    for (const auto& arg : target.items) {
      Value v;
      if (!Evaluate(*arg, &v, error)) return false;
      values.push_back(std::move(v.variant));
    }
  }
  Value assigned;
  if (!Evaluate(*statement.value, &assigned, error)) return false;

  // Must precede the move below, as it may convert the value or replace a null by an empty object
  // pointer.
  const WORD flags = PutFlags(put, put_ref, &assigned);
  values.push_back(std::move(assigned.variant));

  std::vector<VARIANT> reversed;
  // Shallow copies in reverse order; `values` keeps ownership and frees the data after the call.
  for (auto it = values.rbegin(); it != values.rend(); ++it) reversed.push_back(*it->Get());
  // A property put has to name its value argument with this DISPID. Named arguments come first in
  // the block, and the reversal has placed the value there.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  params.rgdispidNamedArgs = &named;
  params.cNamedArgs = 1;
  UINT arg_err = 0;
  HRESULT hr = object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr,
                              nullptr, &arg_err);
  if (FAILED(hr)) return FailCode(error, hr, PutFailurePlace(hr, arg_err, label));
  return true;
}

}  // namespace ovra::script
