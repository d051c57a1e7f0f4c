// What the evaluator's two halves share: the one that runs a statement at once
// (evaluator.cpp) and the one that queues it (pipeline.cpp). Not for others.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/script/ast.h"
#include "tools/script/evaluator.h"

namespace ovra::script::evaluation {

bool Fail(EvalError* error, std::string message, HRESULT hr, EvalError::Kind kind);
// A failure code: kUnreachable for the server gone, the place after it.
bool FailCode(EvalError* error, HRESULT hr, const std::string& where);

// "an array", "empty", "a record" ...: what a value is, for messages.
std::string_view ShapeName(const VARIANT& v);
// The object a value holds, or null.
ComPtr<IDispatch> ObjectOf(const VARIANT& v);
bool IsObjectType(VARTYPE vt);
// An object type declared as a named interface other than IDispatch.
bool IsObjectDeclaration(const DeclaredType& type);
const RecordDescription* RecordTypeOf(const VARIANT& v);

void ConvertArrayTo(const DeclaredType& declared, Variant* value);
std::vector<const ParamDescription*> PassedParams(const MemberDescription& member);
const ParamDescription* RetvalOf(const MemberDescription& member);

// "IDisplay.GetEDID", how a member reads in messages; PathText, a receiver.
std::string MemberLabel(const InterfaceDescription* description, const std::string& name);
std::string PathText(const Expr& expr);
std::string CallFailurePlace(HRESULT hr, UINT arg_err, UINT args,
                             const InterfaceDescription* description,
                             const MemberDescription* member, const std::string& name);
std::string PutFailurePlace(HRESULT hr, UINT arg_err, const std::string& label);
WORD PutFlags(const MemberDescription* put, const MemberDescription* put_ref, Value* assigned);

}  // namespace ovra::script::evaluation
