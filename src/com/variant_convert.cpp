// VariantChangeType: every scalar source is read into one small intermediate
// Value (empty, integer, real, boolean or text) and every target written from
// it, so each conversion rule exists once. Arrays convert element by element.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/result.h"
#include "com/safearray.h"
#include "com/typeinfo.h"
#include "com/unknown.h"
#include "com/variant.h"

namespace ovra {
namespace {

// Sign and magnitude, so that every value of I8 and UI8 fits; never "-0".
struct Integer {
  std::uint64_t magnitude = 0;
  // Stays false for zero, so testing the magnitude alone is enough to recognise zero.
  bool negative = false;
};

// Negating the smallest int64 directly would overflow. Adding one first avoids that: for -2^63, v
// + 1 negates to 2^63 - 1, and the final + 1 is done unsigned, giving 2^63.
Integer FromSigned(std::int64_t v) {
  if (v >= 0) return {static_cast<std::uint64_t>(v), false};
  return {static_cast<std::uint64_t>(-(v + 1)) + 1, true};
}

Integer FromUnsigned(std::uint64_t v) { return {v, false}; }

// The range of an integer target. min is signed and max unsigned so that one pair can describe
// both VT_I8 and VT_UI8.
struct IntegerType {
  VARTYPE vt;
  std::int64_t min;
  std::uint64_t max;
};

template <class T>
constexpr IntegerType Range(VARTYPE vt) {
  return {vt, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}

// Also the list of what counts as an integer target: ConvertScalar and IsConvertibleTarget both
// look a type up here, so adding an entry makes that type convertible.
constexpr IntegerType kIntegerTypes[] = {
    Range<std::int8_t>(VT_I1),
    Range<std::uint8_t>(VT_UI1),
    Range<std::int16_t>(VT_I2),
    Range<std::uint16_t>(VT_UI2),
    Range<std::int32_t>(VT_I4),
    Range<std::uint32_t>(VT_UI4),
    Range<std::int32_t>(VT_INT),
    Range<std::uint32_t>(VT_UINT),
    Range<std::int64_t>(VT_I8),
    Range<std::uint64_t>(VT_UI8),
    // An SCODE is 32 bits; written either as a signed or an unsigned number.
    {VT_ERROR, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()},
};

// Returns a pointer into the static table, or null when vt is not an integer type.
const IntegerType* FindIntegerType(VARTYPE vt) {
  for (const auto& type : kIntegerTypes) {
    if (type.vt == vt) return &type;
  }
  return nullptr;
}

// The lower bound is turned into a magnitude the same way as in FromSigned. For VT_I1, min -128
// becomes 128, so -128 fits and -129 does not. Unsigned types have min 0 and refuse every negative
// number.
bool Fits(const Integer& n, const IntegerType& type) {
  if (!n.negative) return n.magnitude <= type.max;
  return type.min < 0 && n.magnitude <= static_cast<std::uint64_t>(-(type.min + 1)) + 1;
}

// n must fit vt. The low bytes of its two's complement form are the value of
// any narrower integer type, signed or not.
void StoreInteger(VARIANT* out, VARTYPE vt, const Integer& n) {
  // The copy below takes the first bytes of bits, which are the low ones only on a little-endian
  // machine.
  static_assert(std::endian::native == std::endian::little);
  // For example -2 becomes 0xFFFFFFFFFFFFFFFE, of which VT_I2 keeps the two bytes 0xFFFE, again
  // -2.
  const std::uint64_t bits = n.negative ? ~n.magnitude + 1 : n.magnitude;
  out->vt = vt;
  std::memcpy(&out->llVal, &bits, ElementSizeOf(vt));
}

// A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3 and the
// fraction 0.5; -3 is odd, so the result is -2.
double RoundHalfEven(double d) {
  const double floor = std::floor(d);
  const double fraction = d - floor;  // exact
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) return floor + 1.0;
  return floor;
}

HRESULT IntegerFromReal(double d, Integer* out) {
  if (!std::isfinite(d)) return DISP_E_OVERFLOW;
  const double r = RoundHalfEven(d);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // Checked after rounding and before the casts, since casting an out-of-range double to an
  // integer is undefined. Both limits are exact doubles; -2^63 itself is accepted and 2^64 is not.
  // The narrower target range is left to Fits.
  if (r >= kTwoTo64 || r < -kTwoTo63) return DISP_E_OVERFLOW;
  if (r >= 0) {
    *out = FromUnsigned(static_cast<std::uint64_t>(r));
  } else {
    *out = {static_cast<std::uint64_t>(-r), true};
  }
  return S_OK;
}

double RealFromInteger(const Integer& n) {
  // Magnitudes above 2^53 may lose low bits here; 2^53 + 1, for instance, becomes 2^53.
  const auto magnitude = static_cast<double>(n.magnitude);
  return n.negative ? -magnitude : magnitude;
}

// What a scalar source means, independent of its VARTYPE. kind tells which of the other fields is
// meaningful. Because text is borrowed, a Value must not outlive the variant it was read from.
struct Value {
  enum class Kind { kEmpty, kInteger, kReal, kBool, kText };
  Kind kind = Kind::kEmpty;
  Integer integer;
  double real = 0;
  bool single = false;  // came from VT_R4: printed with float precision
  bool flag = false;
  std::u16string_view text;  // borrowed from the source BSTR
};

HRESULT ReadValue(const VARIANT& src, Value* out) {
  using Kind = Value::Kind;
  auto integer = [out](Integer n) {
    out->kind = Kind::kInteger;
    out->integer = n;
  };
  switch (src.vt) {
    case VT_EMPTY:
      out->kind = Kind::kEmpty;
      break;
    case VT_I1:
      // Plain char may be unsigned on some platforms; the cast makes the byte 0xFF read as -1
      // everywhere.
      integer(FromSigned(static_cast<signed char>(src.cVal)));
      break;
    case VT_I2:
      integer(FromSigned(src.iVal));
      break;
    case VT_I4:
      integer(FromSigned(src.lVal));
      break;
    case VT_INT:
      integer(FromSigned(src.intVal));
      break;
    case VT_I8:
      integer(FromSigned(src.llVal));
      break;
    case VT_UI1:
      integer(FromUnsigned(src.bVal));
      break;
    case VT_UI2:
      integer(FromUnsigned(src.uiVal));
      break;
    case VT_UI4:
      integer(FromUnsigned(src.ulVal));
      break;
    case VT_UINT:
      integer(FromUnsigned(src.uintVal));
      break;
    case VT_UI8:
      integer(FromUnsigned(src.ullVal));
      break;
    case VT_R4:
      out->kind = Kind::kReal;
      // Widening to double is exact. The flag set next only matters to ToText.
      out->real = src.fltVal;
      out->single = true;
      break;
    case VT_R8:
      out->kind = Kind::kReal;
      out->real = src.dblVal;
      break;
    case VT_BOOL:
      out->kind = Kind::kBool;
      // Any nonzero value counts as true, not just VARIANT_TRUE.
      out->flag = src.boolVal != VARIANT_FALSE;
      break;
    case VT_BSTR:
      out->kind = Kind::kText;
      // A null BSTR leaves text empty, so it behaves like a zero-length string.
      if (src.bstrVal) out->text = std::u16string_view(src.bstrVal, SysStringLen(src.bstrVal));
      break;
    // VT_ERROR has no case above, so an error code can be converted to but not from.
    default:
      return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// ASCII text with surrounding blanks removed; false for other characters.
bool TrimmedAscii(std::u16string_view text, std::string* out) {
  out->clear();
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    out->push_back(static_cast<char>(c));
  }
  const auto first = out->find_first_not_of(" \t\r\n");
  // Text made only of blanks succeeds with an empty result; ParseNumber then rejects it as not a
  // number.
  if (first == std::string::npos) {
    out->clear();
    return true;
  }
  const auto last = out->find_last_not_of(" \t\r\n");
  *out = out->substr(first, last - first + 1);
  return true;
}

// Rough power of ten of a well-formed decimal number, enough to tell a value
// beyond the double range from one too small for it.
std::int64_t DecimalExponent(std::string_view number) {
  // Examples: "1e400" gives 400 from the exponent plus 1 whole digit, 401, so it is too large.
  // "0.001e-400" gives -400 less the 2 zeros after the point, -402, so it is too small.
  // ParseNumber looks only at the sign of the result.
  std::int64_t exponent = 0;
  const auto e = number.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // On overflow from_chars leaves value alone, so an absurdly long exponent is replaced by a big
    // one that keeps its sign and leaves room for the additions below.
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<std::int32_t>::max();
    exponent = negative ? -value : value;
    number = number.substr(0, e);
  }
  const auto point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  const auto first_digit = whole.find_first_not_of('0');
  // Leading zeros of the whole part don't count: "0012.5" has two significant whole digits and
  // gives 2.
  if (first_digit != std::string_view::npos)
    return exponent + static_cast<std::int64_t>(whole.size() - first_digit);
  if (point == std::string_view::npos) return exponent;
  const std::string_view fraction = number.substr(point + 1);
  const auto zeros = fraction.find_first_not_of('0');
  return exponent -
         static_cast<std::int64_t>(zeros == std::string_view::npos ? fraction.size() : zeros);
}

// Parses a decimal number: an integer when it is one (so that all 64 bits
// survive), a finite real otherwise. DISP_E_OVERFLOW beyond the double range.
HRESULT ParseNumber(std::u16string_view text, Value* out) {
  std::string ascii;
  if (!TrimmedAscii(text, &ascii) || ascii.empty()) return DISP_E_TYPEMISMATCH;
  std::string_view body = ascii;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading plus, and the
  // unsigned parse below takes no minus.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Without this a second minus, as in "+-5", would be accepted by the floating-point parse.
  if (body.empty() || body.front() == '+' || body.front() == '-') return DISP_E_TYPEMISMATCH;
  std::uint64_t magnitude = 0;
  const char* end = body.data() + body.size();
  // Counts as an integer only if all characters are consumed. "12.5" stops at the point, and
  // "18446744073709551616" is one beyond 64 bits; both go on to the floating-point parse.
  auto [integer_end, integer_error] = std::from_chars(body.data(), end, magnitude);
  if (integer_error == std::errc() && integer_end == end) {
    out->kind = Value::Kind::kInteger;
    // "-0" becomes plain zero, as Integer requires.
    out->integer = {magnitude, negative && magnitude != 0};
    return S_OK;
  }
  double real = 0;
  auto [real_end, real_error] = std::from_chars(body.data(), end, real, std::chars_format::general);
  // Trailing characters, as in "12abc", make the whole text invalid rather than yielding 12.
  if (real_end != end) return DISP_E_TYPEMISMATCH;
  if (real_error == std::errc::result_out_of_range) {
    if (DecimalExponent(body) > 0) return DISP_E_OVERFLOW;
    real = 0;  // too small: rounds to zero
  } else if (real_error != std::errc() || !std::isfinite(real)) {
    // from_chars also understands "inf" and "nan"; they are refused here as text that is not a
    // number.
    return DISP_E_TYPEMISMATCH;
  }
  out->kind = Value::Kind::kReal;
  out->real = negative ? -real : real;
  return S_OK;
}

HRESULT ToInteger(const Value& value, const IntegerType& type, Integer* out) {
  // Works on a copy so that text can be replaced by the number it parses to and then share the
  // cases below.
  Value number = value;
  if (value.kind == Value::Kind::kText) {
    OVRA_TRY(ParseNumber(value.text, &number));
  }
  switch (number.kind) {
    case Value::Kind::kEmpty:
      *out = {};
      break;
    case Value::Kind::kInteger:
      *out = number.integer;
      break;
    case Value::Kind::kReal:
      // Rounds half to even, so both 2.5 and the text "2.5" give 2.
      OVRA_TRY(IntegerFromReal(number.real, out));
      break;
    case Value::Kind::kBool:
      // True is -1: all bits set in the target's width.
      if (!number.flag) {
        *out = {};
      } else if (type.min < 0) {
        *out = FromSigned(-1);
      } else {
        *out = FromUnsigned(type.max);
      }
      break;
    case Value::Kind::kText:
      return DISP_E_TYPEMISMATCH;
  }
  // The one range check for all sources: 300 or "300" to VT_UI1, or -1 to VT_UI4, ends in
  // DISP_E_OVERFLOW.
  return Fits(*out, type) ? S_OK : DISP_E_OVERFLOW;
}

// Does not limit the result to the float range; ConvertScalar does that for VT_R4.
HRESULT ToReal(const Value& value, double* out) {
  Value number = value;
  if (value.kind == Value::Kind::kText) {
    OVRA_TRY(ParseNumber(value.text, &number));
  }
  switch (number.kind) {
    case Value::Kind::kEmpty:
      *out = 0;
      break;
    case Value::Kind::kInteger:
      *out = RealFromInteger(number.integer);
      break;
    case Value::Kind::kReal:
      *out = number.real;
      break;
    case Value::Kind::kBool:
      *out = number.flag ? -1.0 : 0.0;
      break;
    case Value::Kind::kText:
      return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

HRESULT ToBool(const Value& value, bool* out) {
  switch (value.kind) {
    case Value::Kind::kEmpty:
      *out = false;
      return S_OK;
    case Value::Kind::kInteger:
      *out = value.integer.magnitude != 0;
      return S_OK;
    // Compared without rounding, so 0.3 is true although it converts to the integer 0.
    case Value::Kind::kReal:
      *out = value.real != 0;
      return S_OK;
    case Value::Kind::kBool:
      *out = value.flag;
      return S_OK;
    case Value::Kind::kText:
      break;
  }
  std::string ascii;
  if (TrimmedAscii(value.text, &ascii)) {
    // The words are tried before numbers, ignoring case and surrounding blanks. VARIANT_ALPHABOOL
    // output therefore reads back.
    if (NamesEqual(ascii, "true")) {
      *out = true;
      return S_OK;
    }
    if (NamesEqual(ascii, "false")) {
      *out = false;
      return S_OK;
    }
  }
  Value number;
  OVRA_TRY(ParseNumber(value.text, &number));
  // Recurses once at most, since ParseNumber leaves an integer or a real. "0" is false, "2" is
  // true, and "yes" has already failed with DISP_E_TYPEMISMATCH.
  return ToBool(number, out);
}

HRESULT ToText(const Value& value, unsigned short flags, BSTR* out) {
  // Ample: a 64-bit integer needs at most 20 digits and a sign, and the shortest form of a double
  // at most 24 characters.
  char buffer[64];
  std::string_view ascii;
  switch (value.kind) {
    case Value::Kind::kEmpty:
      break;
    case Value::Kind::kInteger: {
      char* p = buffer;
      if (value.integer.negative) *p++ = '-';
      p = std::to_chars(p, buffer + sizeof buffer, value.integer.magnitude).ptr;
      ascii = std::string_view(buffer, static_cast<std::size_t>(p - buffer));
      break;
    }
    case Value::Kind::kReal: {
      // Shortest text that reads back as the same value.
      auto result = value.single ? std::to_chars(buffer, buffer + sizeof buffer,
                                                 static_cast<float>(value.real))
                                 : std::to_chars(buffer, buffer + sizeof buffer, value.real);
      // A VT_R4 holding 0.1 prints as "0.1"; formatted as a double the same value would show the
      // float's error, 0.10000000149011612.
      ascii = std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
      break;
    }
    case Value::Kind::kBool:
      if (flags & VARIANT_ALPHABOOL) {
        ascii = value.flag ? "True" : "False";
      } else {
        ascii = value.flag ? "-1" : "0";
      }
      break;
    case Value::Kind::kText:
      *out = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size()));
      return *out ? S_OK : E_OUTOFMEMORY;
  }
  *out = BstrFromUtf8(ascii);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Expects result to be initialised and empty. Its vt is set only after the conversion succeeds, so
// on failure the caller has nothing to free.
HRESULT ConvertScalar(VARIANT* result, const VARIANT& src, unsigned short flags, VARTYPE vt) {
  Value value;
  OVRA_TRY(ReadValue(src, &value));
  if (const IntegerType* type = FindIntegerType(vt)) {
    // An SCODE is only ever a number.
    if (vt == VT_ERROR && value.kind != Value::Kind::kInteger) return DISP_E_TYPEMISMATCH;
    Integer n;
    OVRA_TRY(ToInteger(value, *type, &n));
    StoreInteger(result, vt, n);
    return S_OK;
  }
  switch (vt) {
    case VT_R4:
    case VT_R8: {
      double d = 0;
      OVRA_TRY(ToReal(value, &d));
      if (vt == VT_R8) {
        result->dblVal = d;
      } else {
        // Only finite values can overflow a float; infinities and NaN pass through unchanged. 1e39
        // as a double gives DISP_E_OVERFLOW.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
          return DISP_E_OVERFLOW;
        }
        result->fltVal = static_cast<float>(d);
      }
      break;
    }
    case VT_BOOL: {
      bool b = false;
      OVRA_TRY(ToBool(value, &b));
      result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_BSTR:
      OVRA_TRY(ToText(value, flags, &result->bstrVal));
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  result->vt = vt;
  return S_OK;
}

// Between VT_UNKNOWN and VT_DISPATCH by QueryInterface; a null pointer stays null.
HRESULT ConvertInterface(VARIANT* result, const VARIANT& src, VARTYPE vt) {
  if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  IUnknown* object = src.vt == VT_UNKNOWN ? src.punkVal : src.pdispVal;
  void* converted = nullptr;
  if (object) {
    const IID& iid = vt == VT_DISPATCH ? IDispatch::kIid : IUnknown::kIid;
    // The reference QueryInterface adds becomes the one result owns; src keeps its own. Any
    // failure code is reported as DISP_E_TYPEMISMATCH.
    if (FAILED(object->QueryInterface(iid, &converted)) || !converted) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  result->vt = vt;
  if (vt == VT_DISPATCH) {
    result->pdispVal = static_cast<IDispatch*>(converted);
  } else {
    result->punkVal = static_cast<IUnknown*>(converted);
  }
  return S_OK;
}

HRESULT ConvertArray(VARIANT* result, const VARIANT& src, unsigned short flags, VARTYPE vt) {
  // There is no conversion between a scalar and an array, in either direction.
  if (!(src.vt & VT_ARRAY) || !(vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  const auto from = static_cast<VARTYPE>(src.vt & VT_TYPEMASK);
  const auto to = static_cast<VARTYPE>(vt & VT_TYPEMASK);
  if (from == VT_RECORD || to == VT_RECORD) return DISP_E_TYPEMISMATCH;
  SAFEARRAY* in = src.parray;
  // A null array converts to a null array of the new type.
  if (!in) {
    result->vt = vt;
    result->parray = nullptr;
    return S_OK;
  }
  const UINT dims = SafeArrayGetDim(in);
  std::unique_ptr<SAFEARRAYBOUND[]> bounds(new (std::nothrow) SAFEARRAYBOUND[dims]);
  if (!bounds) return E_OUTOFMEMORY;
  // Dimensions are numbered from 1, the bounds array from 0. Bounds 0 and 4 give 5 elements, and
  // an upper bound one below the lower gives 0. The sum is done in 64 bits because the full LONG
  // range would overflow.
  for (UINT dim = 1; dim <= dims; ++dim) {
    LONG lower = 0;
    LONG upper = 0;
    SafeArrayGetLBound(in, dim, &lower);
    SafeArrayGetUBound(in, dim, &upper);
    bounds[dim - 1] = {static_cast<ULONG>(std::int64_t{upper} - lower + 1), lower};
  }
  SAFEARRAY* out = SafeArrayCreate(to, dims, bounds.get());
  if (!out) return E_OUTOFMEMORY;
  void* in_data = nullptr;
  // Keeps in locked until SafeArrayUnaccessData, so its data stays put while the elements are
  // converted.
  if (HRESULT hr = SafeArrayAccessData(in, &in_data); FAILED(hr)) {
    SafeArrayDestroy(out);
    return hr;
  }
  // Both arrays have the same bounds, so one flat index addresses matching elements whatever the
  // number of dimensions.
  const ULONG cells = SafeArrayElementCount(in);
  const UINT in_size = SafeArrayGetElemsize(in);
  const UINT out_size = SafeArrayGetElemsize(out);
  HRESULT hr = S_OK;
  for (ULONG i = 0; i < cells && SUCCEEDED(hr); ++i) {
    const unsigned char* cell =
        static_cast<const unsigned char*>(in_data) + std::size_t{i} * in_size;
    // A borrowed view of the element; only the converted copy is owned.
    VARIANT view;
    VariantInit(&view);
    if (from == VT_VARIANT) {
      // The element is itself a VARIANT and is viewed whole, including its type; other elements
      // only fill the value part.
      std::memcpy(&view, cell, sizeof view);
    } else {
      view.vt = from;
      std::memcpy(&view.llVal, cell, in_size);
    }
    VARIANT converted;
    VariantInit(&converted);
    // A VARIANT target keeps the element's type, following a reference if there is one. Any other
    // target goes through the full scalar rules, and the first element that fails ends the loop.
    hr = to == VT_VARIANT ? VariantCopyInd(&converted, &view)
                          : VariantChangeType(&converted, &view, flags, to);
    if (SUCCEEDED(hr)) {
      // Elements move into out bitwise, along with any BSTR or reference they own. That is why
      // converted is not cleared afterwards.
      unsigned char* target = static_cast<unsigned char*>(out->pvData) + std::size_t{i} * out_size;
      if (to == VT_VARIANT) {
        std::memcpy(target, &converted, sizeof converted);
      } else {
        std::memcpy(target, &converted.llVal, out_size);
      }
    }
  }
  SafeArrayUnaccessData(in);
  if (FAILED(hr)) {
    // Destroying out also frees the elements converted so far, so no partial array is returned.
    SafeArrayDestroy(out);
    return hr;
  }
  result->vt = vt;
  result->parray = out;
  return S_OK;
}

// Separates types that can't be a target at all, DISP_E_BADVARTYPE, from those that merely don't
// suit the source. VT_NULL passes here and is turned down by ConvertInto with DISP_E_TYPEMISMATCH.
bool IsConvertibleTarget(VARTYPE vt) {
  if (vt & VT_ARRAY) {
    const auto element = static_cast<VARTYPE>(vt & ~VT_ARRAY);
    return element != VT_RECORD && ElementSizeOf(element) != 0;
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return true;
    default:
      return FindIntegerType(vt) != nullptr;
  }
}

// src holds no reference (VT_BYREF already followed).
HRESULT ConvertInto(VARIANT* result, const VARIANT& src, unsigned short flags, VARTYPE vt) {
  if (!IsValidVariantType(src.vt)) return DISP_E_BADVARTYPE;
  // Tested before VT_EMPTY, so even VT_NULL to VT_EMPTY is a mismatch.
  if (src.vt == VT_NULL || vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  // Any other source may become VT_EMPTY; result is already in that state.
  if (vt == VT_EMPTY) return S_OK;
  // Comes before the interface test so that an array source with an interface target is refused by
  // ConvertArray.
  if ((vt & VT_ARRAY) || (src.vt & VT_ARRAY)) return ConvertArray(result, src, flags, vt);
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return ConvertInterface(result, src, vt);
  return ConvertScalar(result, src, flags, vt);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, unsigned short flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (src->vt & VT_BYREF) {
    VARIANT value;
    VariantInit(&value);
    // The copy never holds a reference, because VariantCopyInd refuses a reference to a reference,
    // so the call below does not come back into this branch.
    OVRA_TRY(VariantCopyInd(&value, src));
    HRESULT hr = VariantChangeType(dest, &value, flags, vt);
    VariantClear(&value);
    return hr;
  }
  // Must precede the target test: VT_RECORD is no conversion target, yet a record can still be
  // copied to its own type.
  if (src->vt == vt) return VariantCopy(dest, src);
  if (!IsConvertibleTarget(vt)) return DISP_E_BADVARTYPE;
  // Built aside, so that dest may be src and a failure leaves dest unchanged.
  VARIANT result;
  VariantInit(&result);
  OVRA_TRY(ConvertInto(&result, *src, flags, vt));
  // A dest holding a locked array can't be cleared; the finished result is then freed and dest
  // stays as it was.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

}  // namespace ovra
