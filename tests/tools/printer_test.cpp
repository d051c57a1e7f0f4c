// Values printed as text and JSON: scalars, enumerations, arrays, records, objects.
#include "tools/script/printer.h"

#include <gtest/gtest.h>

#include <functional>

#include "com/recordinfo.h"
#include "com/safearray.h"
#include "fake_tree.h"
#include "tools/script/type_lookup.h"

namespace ovra::script {
namespace {

// Checks how values, error masks and statement results are written as text and as JSON. Make,
// Array and Record build a Value from a variant, the first two with an optional declared type, and
// FormatValue then prints it in both formats. The declared type, or the field's type in a record,
// is what turns a number into an enumeration member name; PrinterTest loads the fake type library
// first so that FAKE_MODE can be looked up. CodeNames and the result lines are checked on their
// own.
Value Make(Variant v, DeclaredType type = {}) {
  Value value;
  value.variant = std::move(v);
  value.type = std::move(type);
  return value;
}

Value Array(VARTYPE vt, std::vector<Variant> cells, DeclaredType type = {}) {
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(cells.size()));
  for (LONG i = 0; i < static_cast<LONG>(cells.size()); ++i) {
    Variant converted;
    // Lets callers give integers as VT_I4 for another element type: 0xAB becomes one VT_UI1 byte.
    VariantChangeType(converted.Get(), cells[static_cast<std::size_t>(i)].Get(), 0, vt);
    if (vt == VT_BSTR) {
      // A BSTR is passed as the pointer itself and copied into the array; the scalar types below
      // are passed by address.
      SafeArrayPutElement(array, &i, converted->bstrVal);
    } else {
      SafeArrayPutElement(array, &i, &converted->llVal);
    }
  }
  Variant v;
  v->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  v->parray = array;
  return Make(std::move(v), std::move(type));
}

struct FakePoint {
  LONG x;
  LONG mode;
  BSTR label;
};
// The offsets must match FakePoint: two 4-byte LONGs put Label at 8, which also suits an 8-byte
// pointer. Mode is stored as a LONG but declared as FAKE_MODE, so it prints by name.
constexpr FieldDescription kFakePointFields[] = {
    {"X", 0, {VT_I4, {}}},
    {"Mode", 4, {VT_USERDEFINED, "FAKE_MODE"}},
    {"Label", 8, {VT_BSTR, {}}},
};
constexpr RecordDescription kFakePoint{"FakePoint",
                                       MakeGuid("{3C0F7A10-5B61-4E0B-9D2A-7F10C0DE0100}"),
                                       sizeof(FakePoint), kFakePointFields};

Value Record(LONG x, LONG mode, std::string_view label) {
  ComPtr<IRecordInfo> info;
  EXPECT_EQ(CreateRecordInfo(kFakePoint, info.Put()), S_OK);
  Variant v;
  v->vt = VT_RECORD;
  // Detach gives the variant the reference, and pRecInfo must be set before the next line creates
  // the record through it.
  v->record.pRecInfo = info.Detach();
  v->record.pvRecord = v->record.pRecInfo->RecordCreate();
  Variant field = Variant::FromLong(x);
  v->record.pRecInfo->PutField(v->record.pvRecord, u"X", field.Get());
  field = Variant::FromLong(mode);
  v->record.pRecInfo->PutField(v->record.pvRecord, u"Mode", field.Get());
  field = Variant::FromUtf8(label);
  v->record.pRecInfo->PutField(v->record.pvRecord, u"Label", field.Get());
  return Make(std::move(v));
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeTypeLibrary(); }
};

TEST_F(PrinterTest, ValuesInTextAndJson) {
  struct Row {
    std::string name;
    std::function<Value()> make;
    std::string text;
    std::string json;
  };
  const DeclaredType mode{VT_USERDEFINED, "FAKE_MODE"};
  // A string on its own prints raw in text but quoted inside arrays and records. Bytes print as
  // hex in text and as numbers in JSON, and an empty byte array gives [] instead of no output. A
  // value without a matching member, or of an unknown enumeration, falls back to its number.
  const Row rows[] = {
      {"long", [] { return Make(Variant::FromLong(-3)); }, "-3", "-3"},
      {"unsigned long", [] { return Make(Variant::FromULong(0xFFFFFFFF)); }, "4294967295",
       "4294967295"},
      {"double", [] { return Make(Variant::FromDouble(0.1)); }, "0.1", "0.1"},
      {"bool", [] { return Make(Variant::FromBool(false)); }, "false", "false"},
      {"string", [] { return Make(Variant::FromUtf8("a \"b\"\n")); }, "a \"b\"\n",
       "\"a \\\"b\\\"\\n\""},
      {"control char", [] { return Make(Variant::FromUtf8(std::string("\x01", 1))); }, "\x01",
       "\"\\u0001\""},
      {"empty", [] { return Make(Variant()); }, "empty", "null"},
      {"enum member", [&] { return Make(Variant::FromLong(2), mode); }, "FAKE_MODE_AUTO",
       "\"FAKE_MODE_AUTO\""},
      {"enum without member", [&] { return Make(Variant::FromLong(9), mode); }, "9", "9"},
      {"unknown enum",
       [] {
         return Make(Variant::FromLong(1), {VT_USERDEFINED, "NO_SUCH_ENUM"});
       },
       "1", "1"},
      {"enum array",
       [] {
         return Array(VT_I4, {Variant::FromLong(0), Variant::FromLong(1)},
                      {VT_ARRAY | VT_USERDEFINED, "FAKE_MODE"});
       },
       "[FAKE_MODE_OFF, FAKE_MODE_ON]", "[\"FAKE_MODE_OFF\", \"FAKE_MODE_ON\"]"},
      {"bytes",
       [] {
         return Array(VT_UI1, {Variant::FromLong(0), Variant::FromLong(0xAB)});
       },
       "00ab", "[0, 171]"},
      {"no bytes", [] { return Array(VT_UI1, {}); }, "[]", "[]"},
      {"strings",
       [] {
         return Array(VT_BSTR, {Variant::FromUtf8("x"), Variant::FromUtf8("y")});
       },
       "[\"x\", \"y\"]", "[\"x\", \"y\"]"},
      {"null array",
       [] {
         Variant v;
         v->vt = VT_ARRAY | VT_UI1;
         v->parray = nullptr;
         return Make(std::move(v));
       },
       "null", "null"},
      {"null object",
       [] {
         Variant v;
         v->vt = VT_DISPATCH;
         v->pdispVal = nullptr;
         return Make(std::move(v));
       },
       "null", "null"},
      {"object", [] { return Make(Variant::FromDispatch(MakeFakeLeaf(1).Get())); }, "<IFakeLeaf>",
       "{\"object\": \"IFakeLeaf\"}"},
      {"record", [] { return Record(3, 1, "p\"q"); },
       "{X: 3, Mode: FAKE_MODE_ON, Label: \"p\\\"q\"}",
       "{\"X\": 3, \"Mode\": \"FAKE_MODE_ON\", \"Label\": \"p\\\"q\"}"},
      {"by reference",
       [] {
         // Static because the variant holds only the address, and the value is printed after this
         // lambda has returned.
         static LONG target = 12;
         Variant v;
         v->vt = VT_BYREF | VT_I4;
         v->plVal = &target;
         return Make(std::move(v));
       },
       "12", "12"},
  };
  for (const Row& row : rows) {
    Value value = row.make();
    EXPECT_EQ(FormatValue(value, OutputFormat::kText), row.text) << row.name;
    EXPECT_EQ(FormatValue(value, OutputFormat::kJson), row.json) << row.name;
  }
}

TEST(CodeNamesTest, FlagsByTheirBitsPlainCodesByTheirValue) {
  // 0x80000601 is 0x1 + 0x80000200 + 0x400, and the names come in the order of declaration, not of
  // value. 0x210 has only one of the two bits of FAKE_FLAG_PAIR, so both its bits are listed as
  // hex, lowest first. A plain code must match whole: 3 is FAKE_PLAIN_THREE, not ONE with TWO, and
  // 4 gives nothing.
  const struct {
    const EnumDescription& codes;
    ULONG value;
    std::vector<std::string> names;
  } rows[] = {
      {DescribeEnum<FAKE_FLAG_CODES>(), 0, {}},
      {DescribeEnum<FAKE_FLAG_CODES>(), 1, {"FAKE_FLAG_ONE"}},
      {DescribeEnum<FAKE_FLAG_CODES>(),
       0x80000601,
       {"FAKE_FLAG_ONE", "FAKE_FLAG_PAIR", "FAKE_FLAG_HIGH"}},
      // Half of a two-bit member, and a bit no member has: in hexadecimal.
      {DescribeEnum<FAKE_FLAG_CODES>(), 0x200 | 0x10, {"0x10", "0x200"}},
      {DescribeEnum<FAKE_PLAIN_CODES>(), 0, {}},
      {DescribeEnum<FAKE_PLAIN_CODES>(), 3, {"FAKE_PLAIN_THREE"}},
      {DescribeEnum<FAKE_PLAIN_CODES>(), 2, {"FAKE_PLAIN_TWO"}},
      {DescribeEnum<FAKE_PLAIN_CODES>(), 4, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CodeNames(row.codes, row.value), row.names) << row.codes.name << " " << row.value;
  }
}

TEST_F(PrinterTest, TwoDimensionalArraysPrintRowsOfTheFirstDimension) {
  // The lower bounds differ, so the printer has to read them instead of starting at 0.
  const SAFEARRAYBOUND bounds[2] = {{2, 1}, {2, 0}};  // rows 1..2, columns 0..1
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 2, bounds);
  for (LONG r = 1; r <= 2; ++r) {
    for (LONG c = 0; c < 2; ++c) {
      const LONG indices[2] = {r, c};
      // Each cell names its place: 21 is row 2, column 1. Swapped dimensions would print [[10,
      // 20], [11, 21]].
      BYTE b = static_cast<BYTE>(r * 10 + c);
      SafeArrayPutElement(array, indices, &b);
    }
  }
  Variant v;
  v->vt = VT_ARRAY | VT_UI1;
  v->parray = array;
  Value value = Make(std::move(v));
  // Byte arrays of two dimensions are not hex: they print as rows.
  EXPECT_EQ(FormatValue(value, OutputFormat::kText), "[[10, 11], [20, 21]]");
  EXPECT_EQ(FormatValue(value, OutputFormat::kJson), "[[10, 11], [20, 21]]");
}

TEST_F(PrinterTest, StatementLinesCombineValueAndOutParameters) {
  StatementResult both;
  both.has_value = true;
  both.value = Make(Variant::FromLong(5));
  both.outs.push_back({"Name", Make(Variant::FromUtf8("n"))});
  // Out parameters follow the value in parentheses, and their strings are quoted, unlike a string
  // value on its own.
  EXPECT_EQ(FormatResultText(both), "5 (Name = \"n\")");
  EXPECT_EQ(FormatResultJson("f()", both),
            "{\"statement\": \"f()\", \"value\": 5, \"out\": {\"Name\": \"n\"}}");

  StatementResult none;
  // With neither value nor out parameters the text is ok, and the JSON leaves both keys out.
  EXPECT_EQ(FormatResultText(none), "ok");
  EXPECT_EQ(FormatResultJson("g()", none), "{\"statement\": \"g()\"}");
}

}  // namespace
}  // namespace ovra::script
