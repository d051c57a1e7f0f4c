/*
 * Exercises the VARIANT codec from both ends: values built in memory are encoded, decoded and
 * encoded again, while hand-written bytes go straight to the decoder. Encode and DecodeAll serve
 * the cases expected to succeed, and ExpectRoundTrip joins them by comparing byte strings, which
 * avoids a deep comparison of VARIANTs. Refusal tests call EncodeVariant or DecodeVariant directly
 * to check the HRESULT, the error text and what is left in the output. Objects pass through a
 * mapper, and their reference counts reveal whether ownership balances. The hand-built arrays rely
 * on one layout: type, dimension count, a count and lower bound per dimension, then the elements.
 */
#include "rpc/variant_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/comptr.h"
#include "rpc_test_support.h"

namespace ovra::rpc {
namespace {

using testing::CountingObject;
using testing::kTestLabelGuid;
using testing::kTestPointGuid;
using testing::TableMapper;
using testing::TestPoint;

// Uses EXPECT rather than ASSERT because a fatal assertion can't return from a non-void function.
// After a failure the caller therefore still receives whatever bytes the writer holds.
std::vector<std::uint8_t> Encode(const VARIANT& value, ObjectReferenceMapper* mapper) {
  ByteWriter out;
  EXPECT_EQ(EncodeVariant(&out, value, mapper), S_OK);
  return out.Take();
}

// Decodes bytes completely and re-encodes the result: a round trip is exact
// when both byte strings agree.
Variant DecodeAll(const std::vector<std::uint8_t>& bytes, ObjectReferenceMapper* mapper) {
  ByteReader in(bytes);
  Variant value;
  EXPECT_EQ(DecodeVariant(&in, value.Get(), mapper), S_OK) << in.error();
  // Bytes left over after the value count as a failure, so an encoder that writes more than the
  // decoder consumes is caught here and not only by the size checks.
  EXPECT_TRUE(in.ExpectEnd()) << in.error();
  return value;
}

// The lookup result is dereferenced without a check, so the GUID must belong to a registered test
// record. Registering here lets the helper work without relying on the fixture having done it.
ComPtr<IRecordInfo> RecordInfoFor(const GUID& guid) {
  testing::RegisterTestRecords();
  ComPtr<IRecordInfo> info;
  EXPECT_EQ(CreateRecordInfo(*FindRecordDescription(guid), info.Put()), S_OK);
  return info;
}

class VariantCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestRecords(); }

  // Equal bytes after the second encoding show that decoding lost nothing the encoder writes. For
  // objects this also needs the mapper to give the same object the same reference both times,
  // which is why one mapper serves all three steps. A distortion made alike by both encodings
  // would go unseen, so the tests also check individual values.
  void ExpectRoundTrip(const VARIANT& value) {
    const auto bytes = Encode(value, &mapper_);
    Variant decoded = DecodeAll(bytes, &mapper_);
    // A by-reference value comes back as a plain one, so that flag is masked off before the types
    // are compared.
    EXPECT_EQ(decoded->vt, value.vt & ~VT_BYREF);
    EXPECT_EQ(Encode(*decoded.Get(), &mapper_), bytes);
  }

  // GoogleTest builds a new fixture for each test, so the export and import counters start afresh
  // and tests can check exact counts.
  TableMapper mapper_;
};

TEST_F(VariantCodecTest, ScalarsRoundTripWithTheirTypes) {
  struct Row {
    VARTYPE vt;
    ULONGLONG bits;
    std::size_t wire_size;  // after the type
  } rows[] = {
      {VT_EMPTY, 0, 0},         {VT_NULL, 0, 0},
      {VT_I1, 0x80, 1},         {VT_UI1, 0xFF, 1},
      {VT_I2, 0x8001, 2},       {VT_UI2, 0xFFFE, 2},
      {VT_BOOL, 0xFFFF, 2},     {VT_I4, 0x80000001, 4},
      {VT_UI4, 0xFFFFFFFF, 4},  {VT_INT, 0x7FFFFFFF, 4},
      {VT_UINT, 0x12345678, 4}, {VT_ERROR, 0x80020004, 4},
      {VT_R4, 0x3FC00000, 4},   {VT_I8, 0x8000000000000001ull, 8},
      {VT_UI8, ~0ull, 8},       {VT_R8, 0x400921FB54442D18ull, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vt);
    VARIANT value;
    VariantInit(&value);
    value.vt = row.vt;
    // Setting the whole 64-bit member fills the union whatever the type. Narrow types use its low
    // bytes, which come first on a little-endian machine: VT_I2 with 0x8001 is stored as 01 80.
    value.ullVal = row.bits;
    const auto bytes = Encode(value, nullptr);
    // The type takes two bytes ahead of the payload, so a VT_I4 makes 6 bytes and VT_EMPTY just 2.
    // No mapper is needed for scalars.
    ASSERT_EQ(bytes.size(), 2 + row.wire_size);
    Variant decoded = DecodeAll(bytes, nullptr);
    EXPECT_EQ(decoded->vt, row.vt);
    if (row.wire_size > 0) {
      // Only the payload's own bytes are compared, as raw bits. This keeps floats exact and says
      // nothing about the unused rest of the union.
      EXPECT_EQ(std::memcmp(&decoded->ullVal, &row.bits, row.wire_size), 0);
    }
  }
}

TEST_F(VariantCodecTest, StringsKeepNullEmptyEmbeddedNulAndSurrogates) {
  // The explicit length 3 matters: building the string from the bare literal would stop at the
  // embedded NUL and leave one character. The last case has 3 UTF-16 units, a surrogate pair for
  // U+1F600 and one unit for the accented letter.
  const std::u16string cases[] = {u"", u"Brightness", std::u16string(u"a\0b", 3),
                                  u"\U0001F600\u00e9"};
  for (const auto& text : cases) {
    Variant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    Variant decoded = DecodeAll(Encode(*value.Get(), nullptr), nullptr);
    ASSERT_EQ(decoded->vt, VT_BSTR);
    // An empty string must come back as an allocated BSTR of length 0. The null case below must
    // stay null, so the codec has to keep the two apart although SysStringLen gives 0 for both.
    ASSERT_NE(decoded->bstrVal, nullptr);
    EXPECT_EQ(std::u16string(decoded->bstrVal, SysStringLen(decoded->bstrVal)), text);
  }
  Variant null_string;
  null_string->vt = VT_BSTR;
  null_string->bstrVal = nullptr;
  Variant decoded = DecodeAll(Encode(*null_string.Get(), nullptr), nullptr);
  EXPECT_EQ(decoded->vt, VT_BSTR);
  EXPECT_EQ(decoded->bstrVal, nullptr);
}

TEST_F(VariantCodecTest, ByRefValuesTravelAsTheValuesTheyPointAt) {
  LONG number = -7;
  BSTR text = SysAllocString(u"x");
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_R8;
  inner.dblVal = 2.5;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 2);

  struct Row {
    VARTYPE vt;
    // Points at the variable that holds the value, so for strings and arrays it is a BSTR* or
    // SAFEARRAY**, one level further out than in a plain VARIANT.
    void* target;
    VARTYPE plain_vt;
  } rows[] = {
      {VT_BYREF | VT_I4, &number, VT_I4},
      {VT_BYREF | VT_BSTR, &text, VT_BSTR},
      {VT_BYREF | VT_VARIANT, &inner, VT_R8},
      {static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | VT_UI1), &array, VT_ARRAY | VT_UI1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vt);
    // A raw VARIANT has no destructor, so nothing here clears the targets. They stay owned by the
    // locals above, and the string and array are freed at the end of the test.
    VARIANT by_ref;
    VariantInit(&by_ref);
    by_ref.vt = row.vt;
    by_ref.byref = row.target;
    Variant decoded = DecodeAll(Encode(by_ref, nullptr), nullptr);
    // A reference to a VARIANT is flattened to what that VARIANT holds: the inner VT_R8 arrives as
    // VT_R8, not as a VT_VARIANT wrapper.
    EXPECT_EQ(decoded->vt, row.plain_vt);
  }
  VARIANT plain;
  VariantInit(&plain);
  plain.vt = VT_I4;
  plain.lVal = number;
  VARIANT by_ref;
  VariantInit(&by_ref);
  by_ref.vt = VT_BYREF | VT_I4;
  by_ref.plVal = &number;
  // Identical bytes mean the receiver can't tell that the sender held a reference.
  EXPECT_EQ(Encode(by_ref, nullptr), Encode(plain, nullptr));

  // With no target there is no value to send, so the encoder must report the null pointer instead
  // of following it.
  by_ref.plVal = nullptr;
  ByteWriter out;
  EXPECT_EQ(EncodeVariant(&out, by_ref, nullptr), E_INVALIDARG);
  SysFreeString(text);
  SafeArrayDestroy(array);
}

TEST_F(VariantCodecTest, TwoDimensionalArrayKeepsBoundsAndElementPositions) {
  // Each bound is an element count and a lower bound, so the valid indices are -1 to 1 in the
  // first dimension and 10 to 11 in the second.
  const SAFEARRAYBOUND bounds[] = {{3, -1}, {2, 10}};  // first dimension first
  SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(array, nullptr);
  for (LONG i = -1; i <= 1; ++i) {
    for (LONG j = 10; j <= 11; ++j) {
      const LONG index[] = {i, j};
      // Gives six distinct values: -90, -89, 10, 11, 110 and 111. A transposed or shifted copy
      // therefore can't match by chance.
      LONG value = i * 100 + j;
      ASSERT_EQ(SafeArrayPutElement(array, index, &value), S_OK);
    }
  }
  Variant value;
  value->vt = VT_ARRAY | VT_I4;
  value->parray = array;
  ExpectRoundTrip(*value.Get());

  Variant decoded = DecodeAll(Encode(*value.Get(), nullptr), nullptr);
  SAFEARRAY* copy = decoded->parray;
  ASSERT_EQ(SafeArrayGetDim(copy), 2u);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(copy, 1, &lower);
  SafeArrayGetUBound(copy, 1, &upper);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 1);
  SafeArrayGetLBound(copy, 2, &lower);
  SafeArrayGetUBound(copy, 2, &upper);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 11);
  // Indices are passed first dimension first, so {1, 10} must find 1 * 100 + 10 = 110. This checks
  // placement independently of the encoder, which a byte comparison can't do.
  const LONG index[] = {1, 10};
  LONG element = 0;
  ASSERT_EQ(SafeArrayGetElement(copy, index, &element), S_OK);
  EXPECT_EQ(element, 110);
}

TEST_F(VariantCodecTest, ArraysOfEveryElementKindRoundTrip) {
  CountingObject object;
  const VARTYPE kinds[] = {VT_I1,   VT_UI1,   VT_I2,   VT_UI2,     VT_I4,       VT_UI4,
                           VT_INT,  VT_UINT,  VT_I8,   VT_UI8,     VT_R4,       VT_R8,
                           VT_BOOL, VT_ERROR, VT_BSTR, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN};
  for (VARTYPE kind : kinds) {
    SCOPED_TRACE(kind);
    // Three elements starting at index 5 make the valid indices 5, 6 and 7. A codec that assumed a
    // zero lower bound would fail here.
    SAFEARRAY* array = SafeArrayCreateVector(kind, 5, 3);
    ASSERT_NE(array, nullptr);
    for (LONG i = 5; i < 8; ++i) {
      void* slot = nullptr;
      ASSERT_EQ(SafeArrayPtrOfIndex(array, &i, &slot), S_OK);
      if (kind == VT_BSTR) {
        *static_cast<BSTR*>(slot) = SysAllocString(u"abc");
      } else if (kind == VT_VARIANT) {
        auto* v = static_cast<VARIANT*>(slot);
        v->vt = VT_I2;
        v->iVal = static_cast<SHORT>(i);
      } else if (kind == VT_DISPATCH || kind == VT_UNKNOWN) {
        if (i != 6) {  // one null element
          // Each stored pointer needs its own reference because destroying the array releases
          // every non-null element.
          object.AddRef();
          *static_cast<IDispatch**>(slot) = &object;
        }
      } else {
        // Fills the slots with 0x55, 0x66 and 0x77 bytes, so neighbouring elements differ for each
        // plain kind. VT_BOOL gets 0x5555, which is neither VARIANT_TRUE nor VARIANT_FALSE.
        std::memset(slot, static_cast<int>(0x11 * i), SafeArrayGetElemsize(array));
      }
    }
    Variant value;
    value->vt = VT_ARRAY | kind;
    value->parray = array;
    ExpectRoundTrip(*value.Get());
  }
  // By now the source arrays and their decoded copies are destroyed, so a count above zero would
  // mean that one of them kept a reference.
  EXPECT_EQ(object.refs(), 0u);
}

TEST_F(VariantCodecTest, NullAndEmptyArrays) {
  Variant null_array;
  null_array->vt = VT_ARRAY | VT_UI1;
  null_array->parray = nullptr;
  Variant decoded = DecodeAll(Encode(*null_array.Get(), nullptr), nullptr);
  EXPECT_EQ(decoded->vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(decoded->parray, nullptr);

  Variant empty;
  empty->vt = VT_ARRAY | VT_BSTR;
  // This is a real array with no elements, unlike the null pointer above. The two must not
  // collapse into one another on the way.
  empty->parray = SafeArrayCreateVector(VT_BSTR, 0, 0);
  ExpectRoundTrip(*empty.Get());
}

TEST_F(VariantCodecTest, RecordsAndRecordArraysCrossWithTheirGuid) {
  ComPtr<IRecordInfo> info = RecordInfoFor(kTestPointGuid);
  Variant value;
  value->vt = VT_RECORD;
  value->record.pRecInfo = info.Get();
  // Clearing a VT_RECORD variant releases its record info and destroys the record. The variant
  // therefore needs a reference of its own, besides the one held by the ComPtr.
  info->AddRef();
  auto* point = static_cast<TestPoint*>(info->RecordCreate());
  point->x = 3;
  point->y = -4;
  point->weight = 0.5;
  point->visible = VARIANT_TRUE;
  value->record.pvRecord = point;
  ExpectRoundTrip(*value.Get());
  Variant decoded = DecodeAll(Encode(*value.Get(), nullptr), nullptr);
  ASSERT_EQ(decoded->vt, VT_RECORD);
  GUID guid;
  decoded->record.pRecInfo->GetGuid(&guid);
  EXPECT_EQ(guid, kTestPointGuid);
  EXPECT_EQ(static_cast<TestPoint*>(decoded->record.pvRecord)->y, -4);

  SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info.Get());
  ASSERT_NE(array, nullptr);
  LONG index = 1;
  void* slot = nullptr;
  SafeArrayPtrOfIndex(array, &index, &slot);
  // Only the second element is marked, so the check after decoding also proves that the step from
  // one record to the next is right.
  static_cast<TestPoint*>(slot)->x = 99;
  Variant records;
  records->vt = VT_ARRAY | VT_RECORD;
  records->parray = array;
  ExpectRoundTrip(*records.Get());
  Variant decoded_array = DecodeAll(Encode(*records.Get(), nullptr), nullptr);
  SafeArrayPtrOfIndex(decoded_array->parray, &index, &slot);
  EXPECT_EQ(static_cast<TestPoint*>(slot)->x, 99);
}

TEST_F(VariantCodecTest, ObjectsCrossAsReferencesThroughTheMapper) {
  CountingObject object;
  object.AddRef();  // the test's own reference
  Variant value;
  value->vt = VT_DISPATCH;
  value->pdispVal = &object;
  // This second reference belongs to value. The count is now 2, rises to 3 while a decoded copy
  // lives, returns to 2 when the copy goes, and ends at 1 once value is cleared.
  object.AddRef();
  const auto bytes = Encode(*value.Get(), &mapper_);
  EXPECT_EQ(mapper_.exports, 1);
  {
    Variant decoded = DecodeAll(bytes, &mapper_);
    EXPECT_EQ(mapper_.imports, 1);
    EXPECT_EQ(decoded->pdispVal, &object);
    EXPECT_EQ(object.refs(), 3u);
  }
  EXPECT_EQ(object.refs(), 2u);

  Variant null_object;
  null_object->vt = VT_UNKNOWN;
  null_object->punkVal = nullptr;
  Variant decoded = DecodeAll(Encode(*null_object.Get(), nullptr), nullptr);
  EXPECT_EQ(decoded->punkVal, nullptr);
  EXPECT_EQ(mapper_.imports, 1) << "the null reference needs no mapper";

  ByteWriter out;
  // A live object can't be written without a mapper to name it, whereas the null reference above
  // encodes without one.
  EXPECT_EQ(EncodeVariant(&out, *value.Get(), nullptr), E_NOTIMPL);
  value.Clear();
  EXPECT_EQ(object.refs(), 1u);
}

TEST_F(VariantCodecTest, RecordsWithArrayFieldsCarryTheArraysAfterTheirBytes) {
  ComPtr<IRecordInfo> bag_info = RecordInfoFor(testing::kTestBagGuid);
  ComPtr<IRecordInfo> point_info = RecordInfoFor(kTestPointGuid);
  SAFEARRAY* bags = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, bag_info.Get());
  ASSERT_NE(bags, nullptr);
  for (LONG i = 0; i < 2; ++i) {
    void* slot = nullptr;
    SafeArrayPtrOfIndex(bags, &i, &slot);
    auto* bag = static_cast<testing::TestBag*>(slot);
    bag->id = 10 + i;
    // Bag 0 gets one point with x = 7 and bag 1 gets two, the last with x = 14. Arrays of
    // different lengths expose a decoder that attaches them to the wrong record.
    bag->points =
        SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(i + 1), point_info.Get());
    LONG last = i;
    SafeArrayPtrOfIndex(bag->points, &last, &slot);
    static_cast<TestPoint*>(slot)->x = 7 * (i + 1);
  }
  Variant value;
  value->vt = VT_ARRAY | VT_RECORD;
  value->parray = bags;
  ExpectRoundTrip(*value.Get());

  const auto bytes = Encode(*value.Get(), nullptr);
  Variant decoded = DecodeAll(bytes, nullptr);
  LONG one = 1;
  void* slot = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(decoded->parray, &one, &slot), S_OK);
  auto* bag = static_cast<testing::TestBag*>(slot);
  EXPECT_EQ(bag->id, 11);
  ASSERT_NE(bag->points, nullptr);
  // The decoded bag must own a new array. Copying the record's raw bytes alone would carry over
  // the source pointer, and both bags would then destroy the same array.
  EXPECT_NE(bag->points,
            static_cast<testing::TestBag*>(static_cast<void*>(bags->pvData))[1].points);
  ASSERT_EQ(SafeArrayElementCount(bag->points), 2u);
  ASSERT_EQ(SafeArrayPtrOfIndex(bag->points, &one, &slot), S_OK);
  EXPECT_EQ(static_cast<TestPoint*>(slot)->x, 14);

  // Tries each strict prefix, so the cut falls once at every position, including inside the nested
  // arrays. Whatever a failed decode leaves in partial is cleared by its destructor.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    ByteReader in(part);
    Variant partial;
    EXPECT_NE(DecodeVariant(&in, partial.Get(), nullptr), S_OK) << cut;
  }
}

TEST_F(VariantCodecTest, EncodingRefusesWhatCannotCrossAndWritesNothing) {
  ComPtr<IRecordInfo> label_info = RecordInfoFor(kTestLabelGuid);
  testing::TestLabel label{1, nullptr};
  // Kept as a raw VARIANT because the record lives on the stack and the info is borrowed. An
  // owning Variant would try to destroy both.
  VARIANT record;
  VariantInit(&record);
  record.vt = VT_RECORD;
  record.record.pRecInfo = label_info.Get();
  record.record.pvRecord = &label;

  struct Row {
    const char* what;
    VARTYPE vt;
    HRESULT expected;
  } rows[] = {
      {"decimal", VT_DECIMAL, DISP_E_BADVARTYPE},
      {"currency", VT_CY, DISP_E_BADVARTYPE},
      {"bare VT_VARIANT", VT_VARIANT, DISP_E_BADVARTYPE},
      {"array of VT_EMPTY", VT_ARRAY | VT_EMPTY, DISP_E_BADVARTYPE},
      {"byref VT_EMPTY", VT_BYREF | VT_EMPTY, DISP_E_BADVARTYPE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    VARIANT value;
    VariantInit(&value);
    value.vt = row.vt;
    // For the array and by-reference rows this makes the pointer 1, which isn't null but can't be
    // read. The type must therefore be refused before the pointer is followed.
    value.llVal = 1;
    ByteWriter out;
    // The marker byte stands for output written earlier: a refusal must add nothing to it and
    // remove nothing from it.
    out.U8(0xAB);
    EXPECT_EQ(EncodeVariant(&out, value, nullptr), row.expected);
    EXPECT_EQ(out.bytes().size(), 1u);
  }
  ByteWriter out;
  EXPECT_EQ(EncodeVariant(&out, record, nullptr), DISP_E_BADVARTYPE) << "a record holding a BSTR";
  EXPECT_TRUE(out.bytes().empty());

  // A failure after the first elements were written takes those back too.
  SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_NE(mixed, nullptr);
  LONG index = 0;
  Variant fine = Variant::FromLong(7);
  ASSERT_EQ(SafeArrayPutElement(mixed, &index, fine.Get()), S_OK);
  Variant array;
  array->vt = VT_ARRAY | VT_VARIANT;
  array->parray = mixed;
  VARIANT* second = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(mixed, &(index = 1), reinterpret_cast<void**>(&second)), S_OK);
  // Element 0 is a valid VT_I4, so the encoder meets the bad type only after writing the array
  // header and one element. It must then cut the output back to the marker byte.
  second->vt = VT_DECIMAL;
  ByteWriter partly;
  partly.U8(0xCD);
  EXPECT_EQ(EncodeVariant(&partly, *array.Get(), nullptr), DISP_E_BADVARTYPE);
  EXPECT_EQ(partly.bytes(), std::vector<std::uint8_t>{0xCD});
  second->vt = VT_EMPTY;
}

// Wire bytes of a VARIANT built by hand.
class WireVariant {
 public:
  WireVariant& U8(std::uint8_t v) { return w_.U8(v), *this; }
  WireVariant& U16(std::uint16_t v) { return w_.U16(v), *this; }
  WireVariant& U32(std::uint32_t v) { return w_.U32(v), *this; }
  WireVariant& I32(std::int32_t v) { return w_.I32(v), *this; }
  WireVariant& U64(std::uint64_t v) { return w_.U64(v), *this; }
  WireVariant& Guid(const GUID& g) { return w_.Guid(g), *this; }
  // Returns a copy, so the bytes outlive a temporary builder.
  std::vector<std::uint8_t> bytes() const { return const_cast<ByteWriter&>(w_).bytes(); }

 private:
  ByteWriter w_;
};

TEST_F(VariantCodecTest, MalformedInputFailsCleanly) {
  // The size cases aim at arithmetic. Three counts of 0x10000 multiply to 2^48, which becomes 0 in
  // 32 bits and would look like an empty array. Two elements from lower bound 0x7FFFFFFF would
  // need an index beyond the signed 32-bit range.
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
    HRESULT expected;
  } rows[] = {
      {"no type", {}, RPC_E_INVALID_DATA},
      {"unknown type", WireVariant().U16(VT_DECIMAL).bytes(), RPC_E_INVALID_DATA},
      {"byref type on the wire", WireVariant().U16(VT_BYREF | VT_I4).U32(1).bytes(),
       RPC_E_INVALID_DATA},
      {"bare VT_VARIANT", WireVariant().U16(VT_VARIANT).U16(VT_I4).U32(1).bytes(),
       RPC_E_INVALID_DATA},
      {"truncated I4", WireVariant().U16(VT_I4).U16(1).bytes(), RPC_E_INVALID_DATA},
      {"string longer than the input", WireVariant().U16(VT_BSTR).U32(0x7FFFFFFF).U16('a').bytes(),
       RPC_E_INVALID_DATA},
      {"array of VT_NULL", WireVariant().U16(VT_ARRAY | VT_NULL).U16(1).U32(0).I32(0).bytes(),
       RPC_E_INVALID_DATA},
      {"too many dimensions", WireVariant().U16(VT_ARRAY | VT_UI1).U16(9).bytes(),
       RPC_E_INVALID_DATA},
      {"element count beyond the input",
       WireVariant().U16(VT_ARRAY | VT_UI1).U16(1).U32(0xFFFFFFFF).I32(0).U8(1).bytes(),
       RPC_E_INVALID_DATA},
      {"counts whose product overflows",
       WireVariant()
           .U16(VT_ARRAY | VT_UI1)
           .U16(3)
           .U32(0x10000)
           .I32(0)
           .U32(0x10000)
           .I32(0)
           .U32(0x10000)
           .I32(0)
           .bytes(),
       RPC_E_INVALID_DATA},
      {"bounds past the index range",
       WireVariant().U16(VT_ARRAY | VT_UI1).U16(1).U32(2).I32(0x7FFFFFFF).U8(1).U8(2).bytes(),
       RPC_E_INVALID_DATA},
      {"unknown record type",
       WireVariant()
           .U16(VT_RECORD)
           .Guid(MakeGuid("{00000000-1111-2222-3333-444444444444}"))
           .U32(4)
           .U32(0)
           .bytes(),
       RPC_E_INVALID_DATA},
      {"record of the wrong size",
       WireVariant().U16(VT_RECORD).Guid(kTestPointGuid).U32(4).U32(0).bytes(), RPC_E_INVALID_DATA},
      {"record holding pointers",
       WireVariant().U16(VT_RECORD).Guid(kTestLabelGuid).U32(sizeof(testing::TestLabel)).bytes(),
       RPC_E_INVALID_DATA},
      {"object reference without a mapper", WireVariant().U16(VT_DISPATCH).U64(5).bytes(),
       RPC_E_INVALID_DATA},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ByteReader in(row.bytes);
    // Left uninitialised on purpose: the decoder has to set it to VT_EMPTY itself and mustn't read
    // or clear what was there before.
    VARIANT value;
    EXPECT_EQ(DecodeVariant(&in, &value, nullptr), row.expected);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_FALSE(in.error().empty());
  }
}

TEST_F(VariantCodecTest, UnknownObjectReferenceGivesTheMapperFailure) {
  const auto bytes = WireVariant().U16(VT_UNKNOWN).U64(42).bytes();
  ByteReader in(bytes);
  VARIANT value;
  // The mapper's own code must reach the caller unchanged instead of turning into
  // RPC_E_INVALID_DATA, and the message must name the reference.
  EXPECT_EQ(DecodeVariant(&in, &value, &mapper_), CO_E_OBJNOTCONNECTED);
  EXPECT_NE(in.error().find("42"), std::string::npos);
}

TEST_F(VariantCodecTest, ArrayAtTheTopOfTheIndexRange) {
  // The last index is INT32_MAX: walking past it must not overflow.
  Variant top;
  top->vt = VT_ARRAY | VT_I4;
  top->parray = SafeArrayCreateVector(VT_I4, 0x7FFFFFFF, 1);
  LONG index = 0x7FFFFFFF;
  LONG value = 42;
  ASSERT_EQ(SafeArrayPutElement(top->parray, &index, &value), S_OK);
  ExpectRoundTrip(*top.Get());

  // Both dimensions hold one element at the highest index, so advancing past it would overflow in
  // the inner and in the outer step. The single byte 9 is the whole content.
  const auto bytes = WireVariant()
                         .U16(VT_ARRAY | VT_UI1)
                         .U16(2)
                         .U32(1)
                         .I32(0x7FFFFFFF)
                         .U32(1)
                         .I32(0x7FFFFFFF)
                         .U8(9)
                         .bytes();
  Variant decoded = DecodeAll(bytes, nullptr);
  std::uint8_t byte = 0;
  LONG indices[] = {0x7FFFFFFF, 0x7FFFFFFF};
  EXPECT_EQ(SafeArrayGetElement(decoded->parray, indices, &byte), S_OK);
  EXPECT_EQ(byte, 9);
}

TEST_F(VariantCodecTest, AnEmptyDimensionEmptiesTheArrayWhereverItStands) {
  // 65536 * 65536 is already 2^32, so in the second row a running product passes 32 bits before it
  // reaches the zero. The result must be an empty array in each order, not an overflow error.
  const std::uint32_t rows[][3] = {{0, 65536, 65536}, {65536, 65536, 0}, {65536, 0, 65536}};
  for (const auto& counts : rows) {
    SCOPED_TRACE(std::to_string(counts[0]) + "," + std::to_string(counts[1]) + "," +
                 std::to_string(counts[2]));
    WireVariant w;
    w.U16(VT_ARRAY | VT_UI4).U16(3);
    for (std::uint32_t count : counts) w.U32(count).I32(0);
    Variant decoded = DecodeAll(w.bytes(), nullptr);
    ASSERT_EQ(decoded->vt, VT_ARRAY | VT_UI4);
    ASSERT_NE(decoded->parray, nullptr);
    EXPECT_EQ(SafeArrayGetDim(decoded->parray), 3u);
    EXPECT_EQ(SafeArrayElementCount(decoded->parray), 0u);
    // The non-zero counts must survive too, so the decoder can't replace such an array with a
    // plain empty one.
    EXPECT_EQ(Encode(*decoded.Get(), nullptr), w.bytes());
  }
}

TEST_F(VariantCodecTest, DecodedMemoryIsBoundedWhateverTheWireForm) {
  // Compact on the wire, large in memory: empty strings and empty VARIANTs
  // filling a frame of the maximum size.
  struct Row {
    const char* what;
    VARTYPE element;
    std::size_t wire_size;
  } rows[] = {{"empty strings", VT_BSTR, 4}, {"empty VARIANTs", VT_VARIANT, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The 64 bytes held back cover the 12-byte array header, so the input stays within the frame
    // limit and the refusal can't be blamed on its size.
    const std::uint32_t count = (kMaxFramePayload - 64) / row.wire_size;
    ByteWriter w;
    w.U16(VT_ARRAY | row.element);
    w.U16(1);
    w.U32(count);
    w.I32(0);
    // Zero bytes are valid elements in both rows: four make a string length of 0, and two make the
    // type VT_EMPTY.
    w.bytes().resize(w.bytes().size() + std::size_t{count} * row.wire_size, 0);
    ByteReader in(w.bytes());
    VARIANT value;
    EXPECT_EQ(DecodeVariant(&in, &value, nullptr), RPC_E_INVALID_DATA);
    // Malformed input gives the same HRESULT, so the text is what shows that the memory bound
    // caused the refusal.
    EXPECT_NE(in.error().find("MiB of memory"), std::string::npos) << in.error();
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  // What fits the bound still decodes.
  const std::uint32_t count = 100000;
  ByteWriter w;
  w.U16(VT_ARRAY | VT_BSTR);
  w.U16(1);
  w.U32(count);
  w.I32(0);
  w.bytes().resize(w.bytes().size() + std::size_t{count} * 4, 0);
  Variant decoded = DecodeAll(w.bytes(), nullptr);
  EXPECT_EQ(SafeArrayElementCount(decoded->parray), count);
}

// A VARIANT holding an array of VARIANTs whose single element holds the next
// level, `levels` arrays deep, with an I4 at the bottom.
std::vector<std::uint8_t> NestedArrays(int levels) {
  WireVariant w;
  // Each level adds 12 bytes: type, dimension count, element count and lower bound. Two levels
  // with the 6-byte I4 make 30 bytes.
  for (int i = 0; i < levels; ++i) w.U16(VT_ARRAY | VT_VARIANT).U16(1).U32(1).I32(0);
  w.U16(VT_I4).U32(7);
  return w.bytes();
}

TEST_F(VariantCodecTest, NestingIsLimited) {
  {
    // Tests both sides of the limit: exactly kMaxVariantDepth arrays must decode, and one more
    // must fail.
    const auto bytes = NestedArrays(static_cast<int>(kMaxVariantDepth));
    ByteReader in(bytes);
    Variant value;
    EXPECT_EQ(DecodeVariant(&in, value.Get(), nullptr), S_OK) << in.error();
  }
  const auto bytes = NestedArrays(static_cast<int>(kMaxVariantDepth) + 1);
  ByteReader in(bytes);
  VARIANT value;
  EXPECT_EQ(DecodeVariant(&in, &value, nullptr), RPC_E_INVALID_DATA);
  EXPECT_NE(in.error().find("nested deeper"), std::string::npos);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

// Every strict prefix of a rich value must fail without leaking what was
// built before the cut (strings, records, object references).
TEST_F(VariantCodecTest, EveryTruncationFailsAndReleasesWhatWasBuilt) {
  CountingObject object;
  object.AddRef();
  ComPtr<IRecordInfo> info = RecordInfoFor(kTestPointGuid);

  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  LONG i = 0;
  VARIANT element;
  VariantInit(&element);
  element.vt = VT_BSTR;
  element.bstrVal = SysAllocString(u"status");
  SafeArrayPutElement(array, &i, &element);
  // SafeArrayPutElement stores a deep copy of a VARIANT, so the original string has to be freed
  // here. The record and the inner array below are freed for the same reason.
  VariantClear(&element);
  ++i;
  element.vt = VT_DISPATCH;
  // Borrows the pointer without AddRef. The array's copy takes its own reference, and element is
  // overwritten rather than cleared.
  element.pdispVal = &object;
  SafeArrayPutElement(array, &i, &element);
  ++i;
  element.vt = VT_RECORD;
  element.record.pRecInfo = info.Get();
  element.record.pvRecord = info->RecordCreate();
  SafeArrayPutElement(array, &i, &element);
  info->RecordDestroy(element.record.pvRecord);
  ++i;
  element.vt = VT_ARRAY | VT_BSTR;
  element.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  SafeArrayPutElement(array, &i, &element);
  SafeArrayDestroy(element.parray);

  Variant value;
  value->vt = VT_ARRAY | VT_VARIANT;
  value->parray = array;
  const auto bytes = Encode(*value.Get(), &mapper_);
  // Taken after encoding, so the source array's reference is already counted and only the decoder
  // can move the number.
  const ULONG refs_before = object.refs();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    ByteReader in(std::span<const std::uint8_t>(bytes.data(), cut));
    VARIANT decoded;
    EXPECT_EQ(DecodeVariant(&in, &decoded, &mapper_), RPC_E_INVALID_DATA);
    EXPECT_EQ(decoded.vt, VT_EMPTY);
    // Cuts behind the second element come after the object was imported, so the failing decoder
    // must release that reference along with the partly built array.
    EXPECT_EQ(object.refs(), refs_before);
  }
  // The complete bytes must still decode, which shows that the failures came from the cuts and not
  // from the value itself.
  ExpectRoundTrip(*value.Get());
}

}  // namespace
}  // namespace ovra::rpc
