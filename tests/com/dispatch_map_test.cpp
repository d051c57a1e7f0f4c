// Invoke and GetIDsOfNames through a dispatch map, on a small sample interface.
#include <gtest/gtest.h>

#include <vector>

#include "com/dispatch_rows.h"
#include "com/object.h"
#include "sample_object.h"

namespace ovra {

namespace {

// Invokes by DISPID with arguments in natural order (reversed into rgvarg here).
class DispatchMapTest : public ::testing::Test {
 protected:
  // A new object for each test, so values put by one are not seen by another.
  void SetUp() override { object_ = MakeComObject<CSample>(); }

  // Packs the arguments as Invoke expects them: {a, b} becomes rgvarg[0] = b, rgvarg[1] = a. The
  // packed VARIANTs are plain copies that share strings, arrays and objects with args. They must
  // not be cleared here, and args has to outlive the call.
  HRESULT Call(DISPID dispid, WORD flags, std::vector<Variant> args, Variant* result = nullptr) {
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->Get());
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    // A property put has to label its new value with the named argument DISPID_PROPERTYPUT. The
    // variable lives at function level because params keeps its address until Invoke returns.
    DISPID put = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    // A marker that no test expects, so an index of 0 afterwards proves that Invoke wrote it.
    arg_err_ = 99;
    return object_->Invoke(dispid, GUID_NULL, 0, flags, &params, result ? result->Get() : nullptr,
                           nullptr, &arg_err_);
  }

  ComPtr<CSample> object_;
  UINT arg_err_ = 0;
};

TEST_F(DispatchMapTest, PropertyPutThenGetRoundTrips) {
  ASSERT_EQ(Call(1, DISPATCH_PROPERTYPUT, {Variant::FromULong(42)}), S_OK);
  Variant result;
  ASSERT_EQ(Call(1, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result->vt, VT_UI4);
  EXPECT_EQ(result->ulVal, 42u);
}

TEST_F(DispatchMapTest, ArgumentsAreCoercedToDeclaredTypes) {
  struct Row {
    DISPID dispid;
    Variant value;
    HRESULT expected;
  };
  const Row rows[] = {
      {1, Variant::FromLong(7), S_OK},              // long -> unsigned long
      {1, Variant::FromDouble(2.5), S_OK},          // double -> integer
      {1, Variant::FromLong(-1), DISP_E_OVERFLOW},  // negative -> unsigned
      {1, Variant::FromUtf8("12"), S_OK},           // numeric string
      {1, Variant::FromUtf8("twelve"), DISP_E_TYPEMISMATCH},
      {2, Variant::FromLong(SAMPLE_MODE_AUTO), S_OK},  // integer -> enum
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Call(row.dispid, DISPATCH_PROPERTYPUT, {row.value}), row.expected)
        << "dispid " << row.dispid << " vt " << row.value->vt;
  }
  Variant level;
  ASSERT_EQ(Call(1, DISPATCH_PROPERTYGET, {}, &level), S_OK);
  EXPECT_EQ(level->ulVal, 12u);
  Variant mode;
  ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, &mode), S_OK);
  EXPECT_EQ(mode->vt, VT_I4);
  EXPECT_EQ(mode->lVal, SAMPLE_MODE_AUTO);
}

TEST_F(DispatchMapTest, DoubleArgumentRoundsHalfToEven) {
  ASSERT_EQ(Call(1, DISPATCH_PROPERTYPUT, {Variant::FromDouble(2.5)}), S_OK);
  Variant level;
  ASSERT_EQ(Call(1, DISPATCH_PROPERTYGET, {}, &level), S_OK);
  // 2.5 lies midway between 2 and 3 and goes to the even one; rounding half up would give 3.
  EXPECT_EQ(level->ulVal, 2u);
}

TEST_F(DispatchMapTest, TypeMismatchReportsArgumentPosition) {
  Variant result;
  EXPECT_EQ(Call(10, DISPATCH_METHOD, {Variant::FromUtf8("x")}, &result), DISP_E_TYPEMISMATCH);
  // The index counts within rgvarg, where the single argument is element 0.
  EXPECT_EQ(arg_err_, 0u);
}

TEST_F(DispatchMapTest, ParameterizedGetTakesItsArgument) {
  // Some callers cannot tell an indexed property from a method call and pass both flags, so the
  // combination must behave like a plain get.
  for (WORD flags : {WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
    Variant yes, no;
    ASSERT_EQ(Call(4, flags, {Variant::FromULong(0x1000)}, &yes), S_OK);
    ASSERT_EQ(Call(4, flags, {Variant::FromULong(0x2000)}, &no), S_OK);
    EXPECT_EQ(yes->vt, VT_BOOL);
    EXPECT_EQ(yes->boolVal, VARIANT_TRUE);
    EXPECT_EQ(no->boolVal, VARIANT_FALSE);
  }
}

TEST_F(DispatchMapTest, ErrorsForUnknownMembersAndWrongCounts) {
  Variant result;
  EXPECT_EQ(Call(99, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(3, DISPATCH_PROPERTYPUT, {Variant::FromBool(true)}), DISP_E_MEMBERNOTFOUND);
  // Member 4 takes one argument and gets none, while the get of member 1 takes none and gets one.
  // Too few and too many give the same error.
  EXPECT_EQ(Call(4, DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET, {Variant::FromLong(1)}, &result), DISP_E_BADPARAMCOUNT);
}

TEST_F(DispatchMapTest, MemberFailureCrossesUnchanged) {
  // The method's own HRESULT is the return value of Invoke; it is not wrapped in DISP_E_EXCEPTION.
  EXPECT_EQ(Call(11, DISPATCH_METHOD, {}), E_POINTER);
}

TEST_F(DispatchMapTest, ListOfNumbersBecomesByteArray) {
  SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    Variant item = Variant::FromLong(100 + i);
    // The array stores its own copy of the element, so item may be destroyed at the end of each
    // round.
    SafeArrayPutElement(list, &i, item.Get());
  }
  Variant arg;
  arg->vt = VT_ARRAY | VT_VARIANT;
  arg->parray = list;
  Variant total;
  ASSERT_EQ(Call(7, DISPATCH_METHOD, {arg}, &total), S_OK);
  // 100 + 101 + 102 = 303, so each VARIANT element was converted to a byte before the sum.
  EXPECT_EQ(total->ulVal, 303u);

  SAFEARRAY* too_big = SafeArrayCreateVector(VT_I4, 0, 1);
  // 300 is above 255, the largest byte value. One element out of range fails the whole call
  // instead of being cut to 44.
  LONG zero = 0, value = 300;
  SafeArrayPutElement(too_big, &zero, &value);
  Variant big;
  big->vt = VT_ARRAY | VT_I4;
  big->parray = too_big;
  EXPECT_EQ(Call(7, DISPATCH_METHOD, {big}, &total), DISP_E_OVERFLOW);
}

TEST_F(DispatchMapTest, RetvalArrayIsHandedToCaller) {
  Variant result;
  ASSERT_EQ(Call(8, DISPATCH_METHOD, {Variant::FromULong(4)}, &result), S_OK);
  // The type has no VT_BYREF: the array itself is handed over in the result, not a pointer to one
  // held by the object.
  ASSERT_EQ(result->vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(SafeArrayElementCount(result->parray), 4u);
}

TEST_F(DispatchMapTest, InOutArrayByReferenceIsWrittenBack) {
  SAFEARRAY* values = SafeArrayCreateVector(VT_UI4, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    ULONG v = 5 + static_cast<ULONG>(i);
    SafeArrayPutElement(values, &i, &v);
  }
  Variant ref;
  ref->vt = VT_BYREF | VT_ARRAY | VT_UI4;
  // A by-reference VARIANT only points at the variable and does not own the array, so the test
  // destroys it at the end.
  ref->pparray = &values;
  ASSERT_EQ(Call(9, DISPATCH_METHOD, {ref}), S_OK);
  LONG one = 1;
  ULONG v = 0;
  SafeArrayGetElement(values, &one, &v);
  // The elements start as 5 and 6 and are doubled in place: 6 * 2 = 12.
  EXPECT_EQ(v, 12u);
  SafeArrayDestroy(values);
}

TEST_F(DispatchMapTest, ObjectPutByReferenceAndNullPut) {
  auto child = MakeComObject<CSample>();
  ASSERT_EQ(Call(6, DISPATCH_PROPERTYPUTREF, {Variant::FromDispatch(child.Get())}), S_OK);
  Variant got;
  ASSERT_EQ(Call(6, DISPATCH_PROPERTYGET, {}, &got), S_OK);
  ASSERT_EQ(got->vt, VT_DISPATCH);
  // The cast brings the child to the same base type as pdispVal, so that the two pointers can be
  // compared.
  EXPECT_EQ(got->pdispVal, static_cast<IDispatch*>(child.Get()));
  // A VT_DISPATCH holding null is a valid value that clears the property; reading it back gives
  // null and not an error.
  Variant null_object;
  null_object->vt = VT_DISPATCH;
  null_object->pdispVal = nullptr;
  ASSERT_EQ(Call(6, DISPATCH_PROPERTYPUT, {null_object}), S_OK);  // put falls back to putref
  Variant empty;
  ASSERT_EQ(Call(6, DISPATCH_PROPERTYGET, {}, &empty), S_OK);
  EXPECT_EQ(empty->pdispVal, nullptr);
}

TEST_F(DispatchMapTest, NamesResolveCaseInsensitively) {
  // LPOLESTR points to writable characters, so the names live in strings and not in literals.
  std::u16string member = u"fILL", param = u"count";
  LPOLESTR names[] = {member.data(), param.data()};
  DISPID ids[2];
  ASSERT_EQ(object_->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 8);
  // A parameter's id is its position in the method, so the first one is 0, whatever the DISPID of
  // the method.
  EXPECT_EQ(ids[1], 0);
  std::u16string unknown = u"Nope";
  LPOLESTR bad[] = {unknown.data()};
  EXPECT_EQ(object_->GetIDsOfNames(GUID_NULL, bad, 1, 0, ids), DISP_E_UNKNOWNNAME);
  // The slot held 8 from the lookup above, so the failed lookup must have overwritten it.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST_F(DispatchMapTest, DescriptionListsMembersWithTypes) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(object_->GetTypeInfo(0, 0, info.Put()), S_OK);
  const InterfaceDescription* description = info->Describe();
  EXPECT_EQ(description->name, "ISample");
  ASSERT_EQ(description->members.size(), 14u);
  // Members are indexed by their place in the description, not by DISPID: Fill has DISPID 8 but
  // stands at 10. An entry added before it shifts the indexes used in this test.
  const MemberDescription& fill = description->members[10];
  EXPECT_EQ(fill.name, "Fill");
  // The return value counts as a parameter here, although a caller of Invoke passes just the first
  // one.
  ASSERT_EQ(fill.params.size(), 2u);
  EXPECT_EQ(FormatType(fill.params[1].type), "SAFEARRAY(unsigned char)");
  EXPECT_EQ(fill.params[1].direction, ParamDirection::kRetval);
  const MemberDescription& mode = description->members[3];
  EXPECT_EQ(FormatType(mode.params[0].type), "SAMPLE_MODE");
  EXPECT_EQ(description->members[11].params[0].direction, ParamDirection::kInOut);
  EXPECT_EQ(FormatType(description->members[7].params[0].type), "ISample*");
}

TEST(DispatchMapCheckTest, DuplicateDispidsAreRejected) {
  // The map is constexpr so that the checks run while compiling, and a bad map stops the build.
  // Two gets under one DISPID clash, whereas a get and a put may share one, as Level does under 1.
  constexpr DispatchEntry duplicate[] = {
      PropGet<&ISample::get_Level>(1, "Level"),
      PropGet<&ISample::get_Name>(1, "Name"),
  };
  static_assert(!DispatchMapIsWellFormed(duplicate));
  static_assert(DispatchMapIsWellFormed(DispatchMapOf<ISample>::kEntries));
}

}  // namespace
}  // namespace ovra
