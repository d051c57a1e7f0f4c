// Value printing in text and JSON.
#include "tools/script/printer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "com/bstr.h"
#include "com/owned_safearray.h"
#include "com/recordinfo.h"
#include "tools/script/type_lookup.h"

namespace ovra::script {
namespace {

// Turns automation values into one line of text or into JSON. Renderer::Render picks a form by the
// variant's type tag and calls itself again for references, array elements and record fields,
// handing the declared type along so that integers can become enumeration names. The public
// functions sit on top of it: FormatValue prints one value, and the two FormatResult functions
// assemble a statement's line from its value and out parameters. Renderer's only state is the
// output format. A part that cannot be read becomes a placeholder in the output, and no error
// reaches the caller.
struct Renderer {
  OutputFormat format;

  bool Json() const { return format == OutputFormat::kJson; }

  // top is true only for a value standing alone. It decides whether a text string goes unquoted;
  // JSON strings are quoted either way.
  std::string Render(const VARIANT& value, const DeclaredType& type, bool top) const {
    // References are resolved before anything else, because VT_BYREF is a flag combined with the
    // type and would match no case below. The copy is no longer a reference, so the recursion goes
    // one level deep.
    if (value.vt & VT_BYREF) {
      Variant direct;
      if (FAILED(VariantCopyInd(direct.Get(), &value))) return Json() ? "null" : "?";
      return Render(*direct.Get(), type, top);
    }
    // Also a flag: an array of VT_I4 has the tag VT_ARRAY | VT_I4, so it must be caught before the
    // switch.
    if (value.vt & VT_ARRAY) return RenderArray(value.parray, type);
    switch (value.vt) {
      case VT_EMPTY:
        return Json() ? "null" : "empty";
      case VT_NULL:
        return "null";
      case VT_BOOL:
        return value.boolVal ? "true" : "false";
      case VT_BSTR: {
        std::string text = Utf8FromBstr(value.bstrVal);
        return (top && !Json()) ? text : JsonQuote(text);
      }
      case VT_R8:
        return Real(value.dblVal);
      case VT_R4:
        return Real(value.fltVal);
      case VT_DISPATCH:
        return Object(value.pdispVal, type);
      case VT_UNKNOWN: {
        ComPtr<IDispatch> dispatch;
        // A null pointer skips the query and is printed as null by Object. A live object without
        // IDispatch has no interface name to look up and gets the fixed IUnknown form.
        if (value.punkVal) value.punkVal->QueryInterface(IDispatch::kIid, dispatch.PutVoid());
        return value.punkVal && !dispatch ? (Json() ? "{\"object\": \"IUnknown\"}" : "<IUnknown>")
                                          : Object(dispatch.Get(), type);
      }
      case VT_RECORD:
        return Record(value.record.pvRecord, value.record.pRecInfo);
      case VT_ERROR:
        return Json() ? JsonQuote(FormatHResult(value.scode)) : FormatHResult(value.scode);
      default:
        break;
    }
    std::int64_t integer = 0;
    // Types without a case here or above end up as their number, so a VT_DATE prints as <vt 7> in
    // text.
    if (!Integer(value, &integer)) return Json() ? "null" : "<vt " + std::to_string(value.vt) + ">";
    // The variant holds a plain integer; only the declared type tells that it belongs to an
    // enumeration. A value that matches no member falls through and prints as a number.
    if ((type.vt & VT_TYPEMASK) == VT_USERDEFINED && !type.name.empty()) {
      if (const EnumDescription* enumeration = FindEnumeration(type.name)) {
        std::string_view name = EnumMemberName(*enumeration, static_cast<LONG>(integer));
        if (!name.empty()) return Json() ? JsonQuote(name) : std::string(name);
      }
    }
    return std::to_string(integer);
  }

  // Widens the integer types to 64 bits so that one path prints them. Returns false, leaving *out
  // alone, for a type that is not an integer. VT_I1 goes through signed char because plain char
  // may be unsigned, which would turn -1 into 255.
  static bool Integer(const VARIANT& v, std::int64_t* out) {
    switch (v.vt) {
      case VT_I1:
        *out = static_cast<signed char>(v.cVal);
        return true;
      case VT_UI1:
        *out = v.bVal;
        return true;
      case VT_I2:
        *out = v.iVal;
        return true;
      case VT_UI2:
        *out = v.uiVal;
        return true;
      case VT_I4:
        *out = v.lVal;
        return true;
      case VT_INT:
        *out = v.intVal;
        return true;
      case VT_UI4:
        *out = v.ulVal;
        return true;
      case VT_UINT:
        *out = v.uintVal;
        return true;
      case VT_I8:
        *out = v.llVal;
        return true;
      case VT_UI8:
        *out = static_cast<std::int64_t>(v.ullVal);
        return true;
      default:
        return false;
    }
  }

  std::string Real(double value) const {
    // JSON has no literal for infinity or NaN, so they become null there.
    if (!std::isfinite(value)) return Json() ? "null" : std::to_string(value);
    char buffer[64];
    // Without a precision to_chars writes the shortest digits that read back as the same value,
    // independent of locale: 0.1 gives 0.1.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
  }
  // Kept apart from the double overload so the shortest form is chosen for a float. Widened to
  // double first, 0.1f would print as 0.10000000149011612.
  std::string Real(float value) const {
    if (!std::isfinite(value)) return Json() ? "null" : std::to_string(value);
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
  }

  std::string Object(IDispatch* object, const DeclaredType& type) const {
    if (!object) return "null";
    // The declared interface needs no request; only an undeclared object is asked.
    const bool declared =
        (type.vt & VT_TYPEMASK) == VT_DISPATCH && !type.name.empty() && type.name != "IDispatch";
    std::string name = declared ? type.name : InterfaceNameOf(object);
    return Json() ? "{\"object\": " + JsonQuote(name) + "}" : "<" + name + ">";
  }

  std::string Record(void* record, IRecordInfo* info) const {
    const RecordDescription* description = info ? info->Description() : nullptr;
    if (!record || !description) return Json() ? "null" : "<record>";
    std::string out = "{";
    bool first = true;
    for (const FieldDescription& field : description->fields) {
      Variant v;
      std::u16string name = Utf16FromUtf8(field.name);
      // A field that cannot be read still appears, with null as its value, so the record keeps its
      // full set of names.
      std::string rendered = SUCCEEDED(info->GetField(record, name.c_str(), v.Get()))
                                 ? Render(*v.Get(), DeclaredType::From(field.type), false)
                                 : "null";
      if (!first) out += ", ";
      first = false;
      out += (Json() ? JsonQuote(field.name) : std::string(field.name)) + ": " + rendered;
    }
    return out + "}";
  }

  std::string RenderArray(SAFEARRAY* array, const DeclaredType& type) const {
    if (!array) return "null";
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    const UINT dims = SafeArrayGetDim(array);
    DeclaredType element_type;
    // Elements inherit the declared type without the array flag, so an array declared of a named
    // enumeration prints member names.
    if (type.vt & VT_ARRAY) element_type = {static_cast<VARTYPE>(type.vt & ~VT_ARRAY), type.name};
    // An empty byte array is left to the general path and prints as [], since hex of nothing would
    // be a blank. JSON also takes that path and lists the bytes as numbers.
    if (!Json() && dims == 1 && element == VT_UI1 && SafeArrayElementCount(array) > 0) {
      return Hex(array);
    }
    ComPtr<IRecordInfo> info;
    if (element == VT_RECORD) SafeArrayGetRecordInfo(array, info.Put());
    std::vector<LONG> indices(dims, 0);
    return Dimension(array, element, element_type, info.Get(), 1, &indices);
  }

  // Prints dimension dim, counted from 1, and recurses until the last one, where indices holds a
  // full position and Cell reads the element. A 2 by 2 array comes out as [[1, 2], [3, 4]].
  std::string Dimension(SAFEARRAY* array, VARTYPE element, const DeclaredType& element_type,
                        IRecordInfo* info, UINT dim, std::vector<LONG>* indices) const {
    LONG lower = 0;
    // With lower at 0 this is an empty range, which prints as [].
    LONG upper = -1;
    SafeArrayGetLBound(array, dim, &lower);
    SafeArrayGetUBound(array, dim, &upper);
    std::string out = "[";
    // The counter is 64 bits wide so that stepping past an upper bound of the largest LONG cannot
    // overflow.
    for (std::int64_t i = lower; i <= upper; ++i) {
      // Compared with lower, not 0, because an array may start at any index.
      if (i != lower) out += ", ";
      (*indices)[dim - 1] = static_cast<LONG>(i);
      if (dim < indices->size()) {
        out += Dimension(array, element, element_type, info, dim + 1, indices);
      } else {
        out += Cell(array, element, element_type, info, indices->data());
      }
    }
    return out + "]";
  }

  std::string Cell(SAFEARRAY* array, VARTYPE element, const DeclaredType& element_type,
                   IRecordInfo* info, const LONG* indices) const {
    void* cell = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(array, indices, &cell))) return "null";
    // Each VARIANT cell carries its own type tag, so it is rendered as it stands.
    if (element == VT_VARIANT)
      return Render(*static_cast<const VARIANT*>(cell), element_type, false);
    // The cell is the record's own memory, not a pointer to it.
    if (element == VT_RECORD) return Record(cell, info);
    // A borrowed view of the cell: nothing is freed.
    VARIANT view;
    VariantInit(&view);
    view.vt = element;
    // The union's members share one address, so the element's bytes land in the member that vt
    // selects: a two-byte VT_I2 is read back through iVal. The view must not be cleared, as
    // strings and objects in it still belong to the array.
    std::memcpy(&view.llVal, cell, SafeArrayGetElemsize(array));
    return Render(view, element_type, false);
  }

  // Two lowercase digits per byte without separators: the bytes 15 and 160 give 0fa0.
  static std::string Hex(SAFEARRAY* array) {
    static constexpr char kDigits[] = "0123456789abcdef";
    ArrayDataAccess data(array);
    if (FAILED(data.status())) return "?";
    const ULONG count = SafeArrayElementCount(array);
    std::string out;
    out.reserve(count * 2);
    for (ULONG i = 0; i < count; ++i) {
      BYTE b = data.As<const BYTE>()[i];
      out += kDigits[b >> 4];
      out += kDigits[b & 0xF];
    }
    return out;
  }
};

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  // Taken as unsigned char so that UTF-8 bytes from 0x80 up do not look negative and fall into the
  // control-character branch; they pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static constexpr char kDigits[] = "0123456789abcdef";
          out += "\\u00";
          out += kDigits[c >> 4];
          out += kDigits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Conversion to VT_UI4 lets a mask arrive in another numeric type. A type without codes, or a
// value that does not convert, yields no names.
std::vector<std::string> MaskNames(const Value& value) {
  const EnumDescription* codes = value.type.codes;
  Variant mask;
  if (!codes || FAILED(VariantChangeType(mask.Get(), value.variant.Get(), 0, VT_UI4))) return {};
  return CodeNames(*codes, mask->ulVal);
}

std::string FormatValue(const Value& value, OutputFormat format) {
  std::string text = Renderer{format}.Render(*value.variant.Get(), value.type, true);
  // Names are appended in text only. JSON output must remain a single value, because
  // FormatResultJson embeds it after a key.
  if (format == OutputFormat::kText) {
    const std::vector<std::string> names = MaskNames(value);
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? "|" : " ") + names[i];
  }
  return text;
}

std::string FormatResultText(const StatementResult& result) {
  std::string outs;
  for (const OutValue& out : result.outs) {
    if (!outs.empty()) outs += ", ";
    // Rendered with top false, so a string is quoted and a comma inside it cannot be taken for the
    // separator between parameters. Going past FormatValue also leaves out mask names here.
    outs += out.name + " = " +
            Renderer{OutputFormat::kText}.Render(*out.value.variant.Get(), out.value.type, false);
  }
  if (result.has_value) {
    std::string line = FormatValue(result.value, OutputFormat::kText);
    return outs.empty() ? line : line + " (" + outs + ")";
  }
  return outs.empty() ? "ok" : outs;
}

std::string FormatResultJson(std::string_view source, const StatementResult& result) {
  std::string out = "{\"statement\": " + JsonQuote(source);
  if (result.has_value) {
    out += ", \"value\": " + FormatValue(result.value, OutputFormat::kJson);
    // Written whenever the type has codes, so a mask with no named bits gives an empty list
    // instead of a missing key.
    if (result.value.type.codes) {
      out += ", \"names\": [";
      const std::vector<std::string> names = MaskNames(result.value);
      for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + JsonQuote(names[i]);
      out += "]";
    }
  }
  if (!result.outs.empty()) {
    out += ", \"out\": {";
    for (std::size_t i = 0; i < result.outs.size(); ++i) {
      if (i) out += ", ";
      out += JsonQuote(result.outs[i].name) + ": " +
             FormatValue(result.outs[i].value, OutputFormat::kJson);
    }
    out += "}";
  }
  return out + "}";
}

}  // namespace ovra::script
