/*
 * Checks VariantChangeType through tables of conversions and through hand-built cases. Small typed
 * helpers build the source and expected variants, RunRows converts each row's source into a fresh
 * result, and SameValue and Describe compare the outcome and print a mismatch. In-place
 * conversion, references, interfaces and arrays get direct calls instead, because those tests
 * watch storage, reference counts or ownership that a table row cannot express. Fakes that count
 * references are declared before the variants that point at them, so they outlive the final
 * releases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "com/bstr.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "counting_dispatch.h"

namespace ovra {
namespace {

using fakes::CountingDispatch;
using fakes::CountingUnknown;

// Builds a variant from raw bytes. The value members of the union start at the same address, so
// copying to llVal fills whichever member vt names. T must have the width that vt implies and at
// most eight bytes, and nothing is allocated or reference counted here.
template <class T>
Variant Make(VARTYPE vt, T value) {
  Variant v;
  v->vt = vt;
  std::memcpy(&v->llVal, &value, sizeof value);
  return v;
}
Variant I1(signed char x) { return Make(VT_I1, x); }
Variant I2(SHORT x) { return Make(VT_I2, x); }
Variant I4(LONG x) { return Make(VT_I4, x); }
Variant I8(LONGLONG x) { return Make(VT_I8, x); }
Variant Ui1(BYTE x) { return Make(VT_UI1, x); }
Variant Ui2(USHORT x) { return Make(VT_UI2, x); }
Variant Ui4(ULONG x) { return Make(VT_UI4, x); }
Variant Ui8(ULONGLONG x) { return Make(VT_UI8, x); }
Variant Int(INT x) { return Make(VT_INT, x); }
Variant Uint(UINT x) { return Make(VT_UINT, x); }
Variant R4(FLOAT x) { return Make(VT_R4, x); }
Variant R8(DOUBLE x) { return Make(VT_R8, x); }
// VARIANT_TRUE is -1, not 1, which is why the rows below expect -1 wherever a true value becomes a
// signed number.
Variant Bool(bool x) { return Make(VT_BOOL, x ? VARIANT_TRUE : VARIANT_FALSE); }
Variant Error(HRESULT x) { return Make(VT_ERROR, x); }
Variant Str(const char* x) { return Variant::FromUtf8(x); }
Variant Empty() { return Variant(); }
// The 0 is only filler: for VT_NULL, SameValue compares the type and ignores the payload.
Variant Null() { return Make(VT_NULL, 0); }
Variant None() { return Variant(); }  // expected value of a failing row

// Prints the type number and then the payload, so a failure message tells apart values that look
// alike, such as an I4 and an INT holding 5. Types without a case print the number alone.
std::string Describe(const VARIANT& v) {
  std::ostringstream out;
  out << "vt " << v.vt << " ";
  switch (v.vt) {
    case VT_BSTR:
      out << '"' << Utf8FromBstr(v.bstrVal) << '"';
      break;
    case VT_R4:
      out << v.fltVal;
      break;
    case VT_R8:
      out << v.dblVal;
      break;
    case VT_I1:
      // Widened to int because a stream prints a char as a character: 65 would come out as A.
      out << int{static_cast<signed char>(v.cVal)};
      break;
    case VT_I2:
    // A VARIANT_BOOL is 16 bits wide and overlays iVal, so true prints as -1.
    case VT_BOOL:
      out << v.iVal;
      break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      out << v.lVal;
      break;
    case VT_I8:
      out << v.llVal;
      break;
    case VT_UI1:
      out << unsigned{v.bVal};
      break;
    case VT_UI2:
      out << v.uiVal;
      break;
    case VT_UI4:
    case VT_UINT:
      out << v.ulVal;
      break;
    case VT_UI8:
      out << v.ullVal;
      break;
    default:
      break;
  }
  return out.str();
}

::testing::AssertionResult SameValue(const VARIANT& actual, const VARIANT& expected) {
  // The types must match before a payload is read, because vt decides which union member is valid.
  // I4(5) and Int(5) therefore differ, although their bytes agree.
  bool same = actual.vt == expected.vt;
  if (same) {
    switch (actual.vt) {
      case VT_EMPTY:
      case VT_NULL:
        break;
      case VT_BSTR:
        // Compares the text and not the pointers, since the two strings are separate allocations.
        same = Utf8FromBstr(actual.bstrVal) == Utf8FromBstr(expected.bstrVal);
        break;
      // Reals compare with == and not by bytes, so 0.0 equals -0.0. A NaN would not even equal
      // itself, so it cannot serve as an expected value.
      case VT_R4:
        same = actual.fltVal == expected.fltVal;
        break;
      case VT_R8:
        same = actual.dblVal == expected.dblVal;
        break;
      default:
        // Compares just the bytes that belong to the type; whatever lies beyond them in the union
        // is not part of the value.
        same = std::memcmp(&actual.llVal, &expected.llVal, ElementSizeOf(actual.vt)) == 0;
    }
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << Describe(actual) << ", want " << Describe(expected);
}

// One conversion and its outcome. expected is read only when hr is a success code, so failing rows
// fill it with None(). flags goes straight to VariantChangeType and is 0 unless a row sets it.
struct Row {
  const char* name;
  Variant source;
  VARTYPE target;
  HRESULT hr;
  Variant expected;
  unsigned short flags = 0;
};

void RunRows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    // A fresh, empty result per row is what lets the check after a failure demand VT_EMPTY; a
    // reused one could still hold the previous row's value.
    Variant result;
    const HRESULT hr = VariantChangeType(result.Get(), row.source.Get(), row.flags, row.target);
    EXPECT_EQ(hr, row.hr) << row.name << ": " << FormatHResult(hr);
    // Values are compared only if success was both expected and returned. Any disagreement between
    // the two codes has already been reported by the check above.
    if (SUCCEEDED(row.hr) && SUCCEEDED(hr)) {
      EXPECT_TRUE(SameValue(*result.Get(), *row.expected.Get())) << row.name;
    }
    // Tests the returned code and not the expected one, so a row that fails unexpectedly is also
    // checked for a half-written result.
    if (FAILED(hr)) {
      EXPECT_EQ(result->vt, VT_EMPTY) << row.name << ": failure wrote the result";
    }
  }
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr LONGLONG kI8Min = std::numeric_limits<LONGLONG>::min();
constexpr ULONGLONG kUi8Max = std::numeric_limits<ULONGLONG>::max();

// A conversion succeeds only if the value fits the target: 4000000000 exceeds the I4 limit of
// 2147483647 but fits I8, and -1 fits no unsigned type. Reals need no exact match: the largest UI8
// becomes 2^64 as an R4, because a float has too few bits to hold 2^64 - 1.
TEST(VariantConvertTest, IntegersCheckTheTargetRange) {
  RunRows({
      {"I4 255 to UI1", I4(255), VT_UI1, S_OK, Ui1(255)},
      {"I4 300 to UI1", I4(300), VT_UI1, DISP_E_OVERFLOW, None()},
      {"I4 -1 to UI1", I4(-1), VT_UI1, DISP_E_OVERFLOW, None()},
      {"I4 -1 to UI4", I4(-1), VT_UI4, DISP_E_OVERFLOW, None()},
      {"I4 -1 to UI8", I4(-1), VT_UI8, DISP_E_OVERFLOW, None()},
      {"UI4 max to I4", Ui4(4000000000u), VT_I4, DISP_E_OVERFLOW, None()},
      {"UI4 max to I8", Ui4(4000000000u), VT_I8, S_OK, I8(4000000000)},
      {"I2 min to I1", I2(-32768), VT_I1, DISP_E_OVERFLOW, None()},
      {"I1 min to I2", I1(-128), VT_I2, S_OK, I2(-128)},
      {"UI2 max to I2", Ui2(65535), VT_I2, DISP_E_OVERFLOW, None()},
      {"UI2 max to I4", Ui2(65535), VT_I4, S_OK, I4(65535)},
      {"I8 min to I4", I8(kI8Min), VT_I4, DISP_E_OVERFLOW, None()},
      {"I8 min to R8", I8(kI8Min), VT_R8, S_OK, R8(-9223372036854775808.0)},
      {"UI8 max to I8", Ui8(kUi8Max), VT_I8, DISP_E_OVERFLOW, None()},
      {"UI8 max to R4", Ui8(kUi8Max), VT_R4, S_OK, R4(18446744073709551616.0f)},
      {"I4 to INT", I4(-5), VT_INT, S_OK, Int(-5)},
      {"UINT to UI4", Uint(7), VT_UI4, S_OK, Ui4(7)},
      {"INT min to I2", Int(-40000), VT_I2, DISP_E_OVERFLOW, None()},
  });
}

// Rounding comes before the range check, and a tie goes to the even neighbour. So 254.5 becomes
// 254 and fits UI1, while 255.5 becomes 256 and overflows. Likewise -0.4 rounds to zero and is
// accepted as unsigned, but -0.6 rounds to -1 and is not.
TEST(VariantConvertTest, RealsRoundHalfToEven) {
  // The 2^63 and 2^64 rows sit just past the integer limits: a double cannot hold 2^63 - 1 or 2^64
  // - 1, so a comparison against the limit cast to double would let these through. Converting to
  // R4 may lose precision but not range: 0.1 passes and 1e39 overflows. Going back to R8 keeps the
  // float's value, hence the expected 0.1f widened and not 0.1.
  RunRows({
      {"2.5", R8(2.5), VT_I4, S_OK, I4(2)},
      {"3.5", R8(3.5), VT_I4, S_OK, I4(4)},
      {"-2.5", R8(-2.5), VT_I4, S_OK, I4(-2)},
      {"-3.5", R8(-3.5), VT_I4, S_OK, I4(-4)},
      {"0.5", R8(0.5), VT_I4, S_OK, I4(0)},
      {"1.5", R8(1.5), VT_I2, S_OK, I2(2)},
      {"2.4999", R8(2.4999), VT_I4, S_OK, I4(2)},
      {"2.5000001", R8(2.5000001), VT_I4, S_OK, I4(3)},
      {"-0.4 to unsigned", R8(-0.4), VT_UI4, S_OK, Ui4(0)},
      {"-0.6 to unsigned", R8(-0.6), VT_UI4, DISP_E_OVERFLOW, None()},
      {"254.5 to UI1", R8(254.5), VT_UI1, S_OK, Ui1(254)},
      {"255.5 to UI1", R8(255.5), VT_UI1, DISP_E_OVERFLOW, None()},
      {"R4 6.5 to UI2", R4(6.5f), VT_UI2, S_OK, Ui2(6)},
      {"I4 max + 0.5", R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, None()},
      {"I4 max - 0.5", R8(2147483646.5), VT_I4, S_OK, I4(2147483646)},
      {"I4 min - 0.5", R8(-2147483648.5), VT_I4, S_OK, I4(-2147483647 - 1)},
      {"2^63 to I8", R8(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, None()},
      {"2^63 to UI8", R8(9223372036854775808.0), VT_UI8, S_OK, Ui8(9223372036854775808ull)},
      {"-2^63 to I8", R8(-9223372036854775808.0), VT_I8, S_OK, I8(kI8Min)},
      {"2^64 to UI8", R8(18446744073709551616.0), VT_UI8, DISP_E_OVERFLOW, None()},
      {"1e300 to I8", R8(1e300), VT_I8, DISP_E_OVERFLOW, None()},
      {"NaN to I4", R8(kNan), VT_I4, DISP_E_OVERFLOW, None()},
      {"inf to I4", R8(kInf), VT_I4, DISP_E_OVERFLOW, None()},
      {"1e39 to R4", R8(1e39), VT_R4, DISP_E_OVERFLOW, None()},
      {"0.1 to R4", R8(0.1), VT_R4, S_OK, R4(0.1f)},
      {"R4 to R8", R4(0.1f), VT_R8, S_OK, R8(static_cast<double>(0.1f))},
  });
}

// A boolean source skips the range check that integers get: true is -1, and its bits are kept,
// giving 255 as UI1, whereas an I4 of -1 overflows there. In the other direction anything nonzero
// is true. R8 0.1 must be tested before any rounding, which would turn it into 0 and so into
// false. As text a boolean is -1 or 0 unless VARIANT_ALPHABOOL asks for words.
TEST(VariantConvertTest, BooleansAreMinusOneOrZero) {
  RunRows({
      {"true to I4", Bool(true), VT_I4, S_OK, I4(-1)},
      {"true to I2", Bool(true), VT_I2, S_OK, I2(-1)},
      {"true to R8", Bool(true), VT_R8, S_OK, R8(-1.0)},
      {"false to I4", Bool(false), VT_I4, S_OK, I4(0)},
      {"true to UI1 sets every bit", Bool(true), VT_UI1, S_OK, Ui1(255)},
      {"true to UI4 sets every bit", Bool(true), VT_UI4, S_OK, Ui4(0xFFFFFFFFu)},
      {"I4 5 to bool", I4(5), VT_BOOL, S_OK, Bool(true)},
      {"I4 0 to bool", I4(0), VT_BOOL, S_OK, Bool(false)},
      {"R8 0.1 to bool", R8(0.1), VT_BOOL, S_OK, Bool(true)},
      {"UI8 max to bool", Ui8(kUi8Max), VT_BOOL, S_OK, Bool(true)},
      {"true to text", Bool(true), VT_BSTR, S_OK, Str("-1")},
      {"false to text", Bool(false), VT_BSTR, S_OK, Str("0")},
      {"true to words", Bool(true), VT_BSTR, S_OK, Str("True"), VARIANT_ALPHABOOL},
      {"false to words", Bool(false), VT_BSTR, S_OK, Str("False"), VARIANT_ALPHABOOL},
  });
}

// Reals print with the fewest digits that still read back as the same value. An R4 has to be
// printed at float precision: 0.1f widened to double first would give 0.10000000149011612.
// Integral reals get no decimal point, and an empty source gives empty text instead of an error.
TEST(VariantConvertTest, NumbersPrintShortest) {
  RunRows({
      {"I4", I4(-42), VT_BSTR, S_OK, Str("-42")},
      {"UI1", Ui1(200), VT_BSTR, S_OK, Str("200")},
      {"I1", I1(-7), VT_BSTR, S_OK, Str("-7")},
      {"I8 min", I8(kI8Min), VT_BSTR, S_OK, Str("-9223372036854775808")},
      {"UI8 max", Ui8(kUi8Max), VT_BSTR, S_OK, Str("18446744073709551615")},
      {"R8 0.1", R8(0.1), VT_BSTR, S_OK, Str("0.1")},
      {"R8 third", R8(1.0 / 3), VT_BSTR, S_OK, Str("0.3333333333333333")},
      {"R8 -2.5", R8(-2.5), VT_BSTR, S_OK, Str("-2.5")},
      {"R8 integral", R8(100), VT_BSTR, S_OK, Str("100")},
      {"R4 0.1 at float precision", R4(0.1f), VT_BSTR, S_OK, Str("0.1")},
      {"empty", Empty(), VT_BSTR, S_OK, Str("")},
  });
}

// Two failures are kept apart: text that is not a number gives DISP_E_TYPEMISMATCH, while a
// well-formed number outside the target's range gives DISP_E_OVERFLOW. Surrounding blanks are
// ignored, but everything else must belong to the number, so 12abc fails. A value too small for a
// double is no error and becomes 0.
TEST(VariantConvertTest, TextParsesAsNumbersAndBooleans) {
  // The largest UI8 must not pass through a double, which would round it up to 2^64 and overflow.
  // Hex, inf and nan are rejected even though strtod would accept them. The words true and false
  // match in any of the listed casings, but only when the target is VT_BOOL.
  RunRows({
      {"42", Str("42"), VT_I4, S_OK, I4(42)},
      {"blanks and sign", Str(" -17 "), VT_I4, S_OK, I4(-17)},
      {"plus", Str("+8"), VT_UI1, S_OK, Ui1(8)},
      {"2.5 rounds to even", Str("2.5"), VT_I4, S_OK, I4(2)},
      {"3.5 rounds to even", Str("3.5"), VT_I4, S_OK, I4(4)},
      {"exponent", Str("1e3"), VT_I4, S_OK, I4(1000)},
      {"real", Str("3.25"), VT_R8, S_OK, R8(3.25)},
      {"UI8 max keeps every bit", Str("18446744073709551615"), VT_UI8, S_OK, Ui8(kUi8Max)},
      {"beyond UI8", Str("18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, None()},
      {"300 to UI1", Str("300"), VT_UI1, DISP_E_OVERFLOW, None()},
      {"-1 to UI4", Str("-1"), VT_UI4, DISP_E_OVERFLOW, None()},
      {"beyond double", Str("1e400"), VT_R8, DISP_E_OVERFLOW, None()},
      {"below double", Str("1e-400"), VT_R8, S_OK, R8(0)},
      {"letters", Str("abc"), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"empty text", Str(""), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"blank text", Str("  "), VT_R8, DISP_E_TYPEMISMATCH, None()},
      {"trailing letters", Str("12abc"), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"double sign", Str("--1"), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"hex", Str("0x10"), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"inf", Str("inf"), VT_R8, DISP_E_TYPEMISMATCH, None()},
      {"nan", Str("nan"), VT_R8, DISP_E_TYPEMISMATCH, None()},
      {"non-ASCII", Str("\xC3\xA9"), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"True", Str("True"), VT_BOOL, S_OK, Bool(true)},
      {"false", Str("false"), VT_BOOL, S_OK, Bool(false)},
      {"TRUE with blanks", Str(" TRUE "), VT_BOOL, S_OK, Bool(true)},
      {"number 0 to bool", Str("0"), VT_BOOL, S_OK, Bool(false)},
      {"number 2 to bool", Str("2"), VT_BOOL, S_OK, Bool(true)},
      {"yes", Str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, None()},
      {"True is no number", Str("True"), VT_I4, DISP_E_TYPEMISMATCH, None()},
  });
}

// Empty acts as the zero of a scalar target, while null has no value and converts only to VT_NULL.
// VT_ERROR accepts an integer by its bits, so the UI4 0x80020004 becomes DISP_E_PARAMNOTFOUND
// without a range error. DISP_E_BADVARTYPE marks a target that is no valid result type at all;
// DISP_E_TYPEMISMATCH marks a valid one that this source cannot reach.
TEST(VariantConvertTest, EmptyNullAndError) {
  RunRows({
      {"empty to I4", Empty(), VT_I4, S_OK, I4(0)},
      {"empty to R8", Empty(), VT_R8, S_OK, R8(0)},
      {"empty to bool", Empty(), VT_BOOL, S_OK, Bool(false)},
      {"empty to dispatch", Empty(), VT_DISPATCH, DISP_E_TYPEMISMATCH, None()},
      {"null to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"null to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, None()},
      {"null to empty", Null(), VT_EMPTY, DISP_E_TYPEMISMATCH, None()},
      {"null to dispatch", Null(), VT_DISPATCH, DISP_E_TYPEMISMATCH, None()},
      {"null to null", Null(), VT_NULL, S_OK, Null()},
      {"I4 to null", I4(1), VT_NULL, DISP_E_TYPEMISMATCH, None()},
      {"I4 to empty", I4(1), VT_EMPTY, S_OK, Empty()},
      {"I4 to error", I4(DISP_E_PARAMNOTFOUND), VT_ERROR, S_OK, Error(DISP_E_PARAMNOTFOUND)},
      {"UI4 to error", Ui4(0x80020004u), VT_ERROR, S_OK, Error(DISP_E_PARAMNOTFOUND)},
      {"error to I4", Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, None()},
      {"bool to error", Bool(true), VT_ERROR, DISP_E_TYPEMISMATCH, None()},
      {"text to dispatch", Str("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, None()},
      {"to VT_VARIANT", I4(1), VT_VARIANT, DISP_E_BADVARTYPE, None()},
      {"to a reference", I4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, None()},
      {"to a record", I4(1), VT_RECORD, DISP_E_BADVARTYPE, None()},
      {"to nonsense", I4(1), 0x7FF, DISP_E_BADVARTYPE, None()},
  });
  // Built by hand: a Variant could not even copy it.
  VARIANT nonsense;
  VariantInit(&nonsense);
  nonsense.vt = 0x7FF;
  Variant out;
  // The source type is validated as well, not just the target.
  EXPECT_EQ(VariantChangeType(out.Get(), &nonsense, 0, VT_I4), DISP_E_BADVARTYPE);
}

TEST(VariantConvertTest, ReferencesAreFollowed) {
  LONG number = 9;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  // The reference borrows a local variable, so no conversion may free or take over what it points
  // to.
  ref.plVal = &number;
  Variant result;
  ASSERT_EQ(VariantChangeType(result.Get(), &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Utf8FromBstr(result->bstrVal), "9");
  // In place: the reference becomes a value of the new type.
  ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_R8), S_OK);
  // ref now holds its own 9.0 and no longer points at number.
  EXPECT_EQ(ref.vt, VT_R8);
  EXPECT_EQ(ref.dblVal, 9.0);
}

// With source and destination the same variant, the new value must be complete before the old one
// is freed; otherwise the text would be gone while it is still being parsed, or lost when parsing
// fails.
TEST(VariantConvertTest, InPlaceReplacesAndFailureKeepsTheSource) {
  Variant v = Str("12");
  ASSERT_EQ(VariantChangeType(v.Get(), v.Get(), 0, VT_I4), S_OK);  // frees the text
  EXPECT_EQ(v->vt, VT_I4);
  EXPECT_EQ(v->lVal, 12);

  Variant text = Str("nope");
  EXPECT_EQ(VariantChangeType(text.Get(), text.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Utf8FromBstr(text->bstrVal), "nope");

  Variant dest = I4(5);
  EXPECT_EQ(VariantChangeType(dest.Get(), text.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  // A separate destination is also left alone on failure and keeps its earlier value.
  EXPECT_EQ(dest->lVal, 5);
  EXPECT_EQ(VariantChangeType(nullptr, text.Get(), 0, VT_I4), E_INVALIDARG);
}

TEST(VariantConvertTest, InterfacesConvertByQueryInterface) {
  CountingDispatch dispatch;
  CountingUnknown plain;
  {
    Variant unknown;
    unknown->vt = VT_UNKNOWN;
    unknown->punkVal = &dispatch;
    // Assigning the raw pointer does not count as a reference. This call supplies the one that the
    // destructor of unknown gives back.
    dispatch.AddRef();
    Variant as_dispatch;
    ASSERT_EQ(VariantChangeType(as_dispatch.Get(), unknown.Get(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(as_dispatch->pdispVal, &dispatch);
    // One reference from the fake itself, one held by unknown and one by as_dispatch.
    EXPECT_EQ(dispatch.refs(), 3u);

    // In place, the query adds a reference and replacing the old value drops one, so the count
    // stays at 3.
    ASSERT_EQ(VariantChangeType(as_dispatch.Get(), as_dispatch.Get(), 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(as_dispatch->vt, VT_UNKNOWN);
    EXPECT_EQ(dispatch.refs(), 3u);
  }
  // The inner scope has ended, and both variants have returned their references.
  EXPECT_EQ(dispatch.refs(), 1u);

  Variant unknown;
  unknown->vt = VT_UNKNOWN;
  unknown->punkVal = &plain;
  plain.AddRef();
  Variant out;
  EXPECT_EQ(VariantChangeType(out.Get(), unknown.Get(), 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  // The failed query must leave no reference behind: only the fake's own and the one held by
  // unknown remain.
  EXPECT_EQ(plain.refs(), 2u);

  Variant null_unknown;
  null_unknown->vt = VT_UNKNOWN;
  null_unknown->punkVal = nullptr;
  // A null pointer has no object to query, so it converts to a null of the new type and not to an
  // error.
  ASSERT_EQ(VariantChangeType(out.Get(), null_unknown.Get(), 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(out->vt, VT_DISPATCH);
  EXPECT_EQ(out->pdispVal, nullptr);

  EXPECT_EQ(VariantChangeType(out.Get(), unknown.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// A VT_ARRAY | VT_VARIANT of copies of values.
Variant VariantArray(const std::vector<Variant>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  // SAFEARRAY indices are LONG and are passed by address, hence the signed counter.
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    EXPECT_EQ(SafeArrayPutElement(array, &i, values[i].Get()), S_OK);
  }
  Variant v;
  v->vt = VT_ARRAY | VT_VARIANT;
  // Ownership moves to v, whose destructor destroys the array together with its elements.
  v->parray = array;
  return v;
}

// Elements follow the scalar rules one at a time: 1, the text 2 and 3.5 become the bytes 1, 2 and
// 4, the last by rounding to even. An array and a single value do not convert into each other in
// either direction.
TEST(VariantConvertTest, ArraysConvertElementByElement) {
  Variant mixed = VariantArray({I4(1), Str("2"), R8(3.5)});
  Variant bytes;
  ASSERT_EQ(VariantChangeType(bytes.Get(), mixed.Get(), 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(bytes->vt, VT_ARRAY | VT_UI1);
  BYTE* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(bytes->parray, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 2);
  EXPECT_EQ(data[2], 4);
  // Ends the lock taken by SafeArrayAccessData; an array that is still locked cannot be destroyed
  // when bytes goes out of scope.
  SafeArrayUnaccessData(bytes->parray);

  Variant texts;
  ASSERT_EQ(VariantChangeType(texts.Get(), bytes.Get(), 0, VT_ARRAY | VT_BSTR), S_OK);
  BSTR second = nullptr;
  const LONG index = 1;
  ASSERT_EQ(SafeArrayGetElement(texts->parray, &index, &second), S_OK);
  EXPECT_EQ(Utf8FromBstr(second), "2");
  // SafeArrayGetElement returned a copy of the string, which belongs to the caller.
  SysFreeString(second);

  // One bad element fails the whole conversion without leaking the others.
  Variant too_big = VariantArray({Str("7"), I4(300)});
  Variant out;
  // The first element converts to 7 before 300 overflows, so a partly filled array has to be
  // discarded here.
  EXPECT_EQ(VariantChangeType(out.Get(), too_big.Get(), 0, VT_ARRAY | VT_UI1), DISP_E_OVERFLOW);
  EXPECT_EQ(out->vt, VT_EMPTY);
  EXPECT_EQ(VariantChangeType(out.Get(), too_big.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  // The temporary I4(1) lives until the end of the full expression, so its pointer stays valid
  // during the call.
  EXPECT_EQ(VariantChangeType(out.Get(), I4(1).Get(), 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace ovra
