/*
 * Drives a record info built from a static field table against plain byte buffers. Values go in
 * through PutField as variants, are coerced to the field's type, and come back through GetField as
 * copies. The fixture gives each test an initialized record and clears it afterwards, so whatever
 * strings, arrays or references a test leaves in the record are released there. Copy, clear and
 * destroy are checked through raw reads at known offsets and through reference counts.
 */
#include "com/recordinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "com/bstr.h"
#include "com/comptr.h"
#include "com/safearray.h"
#include "com/typeinfo.h"
#include "counting_dispatch.h"

namespace ovra {
namespace {

using fakes::CountingDispatch;

constexpr GUID kSampleGuid = MakeGuid("{2E7C1D40-9A1B-4C3D-8E5F-60718293A4B5}");

// Packed on purpose: most fields, the BSTR and the interface among them, are
// not aligned.
constexpr std::array kSampleFields = {
    FieldDescription{"level", 0, {VT_UI1, {}}},
    FieldDescription{"Name", 1, {VT_BSTR, {}}},
    FieldDescription{"delta", 9, {VT_I2, {}}},
    FieldDescription{"count", 11, {VT_UI2, {}}},
    FieldDescription{"id", 13, {VT_I4, {}}},
    FieldDescription{"mask", 17, {VT_UI4, {}}},
    FieldDescription{"gain", 21, {VT_R4, {}}},
    FieldDescription{"scale", 25, {VT_R8, {}}},
    FieldDescription{"enabled", 33, {VT_BOOL, {}}},
    FieldDescription{"mode", 35, {VT_USERDEFINED, "SAMPLE_MODE"}},
    FieldDescription{"owner", 39, {VT_DISPATCH, "ISample"}},
    FieldDescription{"values", 47, {VT_ARRAY | VT_UI4, {}}},
};
// The last field starts at 47 and holds an 8-byte pointer, so it ends at 55, inside the 56 bytes
// of the record.
constexpr RecordDescription kSampleRecord{"Sample", kSampleGuid, 56, kSampleFields};

// These repeat offsets from the field table for raw reads, so a change to the layout has to be
// made in both places.
constexpr ULONG kNameOffset = 1;
constexpr ULONG kModeOffset = 35;
constexpr ULONG kOwnerOffset = 39;
constexpr ULONG kValuesOffset = 47;

// Copies the bytes out because the packed fields are not aligned, and dereferencing a cast pointer
// to them would be undefined behavior.
template <class T>
T ReadAt(const std::vector<unsigned char>& record, ULONG offset) {
  T value;
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

class RecordInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateRecordInfo(kSampleRecord, info_.Put()), S_OK);
    // Fills the buffer with garbage first, so RecordInit must set every byte itself and cannot
    // treat the old contents as pointers to free.
    record_.assign(kSampleRecord.size, 0xCC);
    ASSERT_EQ(info_->RecordInit(record_.data()), S_OK);
  }
  // Releases what the test left in the record. It also runs on records a test has already cleared,
  // which relies on RecordClear leaving null pointers behind.
  void TearDown() override { EXPECT_EQ(info_->RecordClear(record_.data()), S_OK); }

  HRESULT Put(const char16_t* field, const Variant& value) {
    return info_->PutField(record_.data(), field, value.Get());
  }
  // Uses EXPECT because a GoogleTest ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  Variant Get(const char16_t* field) {
    Variant value;
    EXPECT_EQ(info_->GetField(record_.data(), field, value.Get()), S_OK) << "field read";
    return value;
  }

  ComPtr<IRecordInfo> info_;
  std::vector<unsigned char> record_;
};

// Writes the value's bytes at the start of the variant's union. T must be the C++ type that goes
// with vt and no larger than the 8 bytes of llVal.
template <class T>
Variant Make(VARTYPE vt, T value) {
  Variant v;
  v->vt = vt;
  std::memcpy(&v->llVal, &value, sizeof value);
  return v;
}

TEST_F(RecordInfoTest, DescribesTheRecord) {
  ULONG size = 0;
  ASSERT_EQ(info_->GetSize(&size), S_OK);
  EXPECT_EQ(size, 56u);
  GUID guid;
  ASSERT_EQ(info_->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, kSampleGuid);
  Bstr name;
  ASSERT_EQ(info_->GetName(name.Put()), S_OK);
  EXPECT_EQ(name.Utf8(), "Sample");
  // The info hands back the very description it was created from, so that description has to
  // outlive it.
  EXPECT_EQ(info_->Description(), &kSampleRecord);
  // The buffer was all 0xCC before RecordInit ran in the fixture.
  EXPECT_TRUE(std::all_of(record_.begin(), record_.end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(RecordInfoTest, AnswersItsInterfacesOnly) {
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(info_->QueryInterface(IUnknown::kIid, unknown.PutVoid()), S_OK);
  EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(info_.Get()));
  ComPtr<IRecordInfo> again;
  ASSERT_EQ(info_->QueryInterface(IRecordInfo::kIid, again.PutVoid()), S_OK);
  // Points at itself merely to be non-null, so the failed query can be seen to clear it.
  void* other = &other;
  EXPECT_EQ(info_->QueryInterface(IDispatch::kIid, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(info_->QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
}

TEST_F(RecordInfoTest, FieldsCoerceOnPutAndReadBack) {
  // Each row puts one variant type and reads back the field's own type. The text "-5" becomes the
  // SHORT -5, 2.5 becomes 2, and the number 1 becomes a true boolean. "NAME" and "Scale" differ in
  // case from the declared names and still have to match.
  struct Row {
    const char16_t* field;
    Variant put;
    Variant read;
  } rows[] = {
      {u"level", Make(VT_I4, LONG{200}), Make(VT_UI1, BYTE{200})},
      {u"NAME", Variant::FromUtf8("h\xC3\xA9llo"), Variant::FromUtf8("h\xC3\xA9llo")},
      {u"delta", Variant::FromUtf8("-5"), Make(VT_I2, SHORT{-5})},
      {u"count", Variant::FromDouble(2.5), Make(VT_UI2, USHORT{2})},
      {u"id", Variant::FromLong(-7), Variant::FromLong(-7)},
      {u"mask", Variant::FromULong(0xF0000000u), Variant::FromULong(0xF0000000u)},
      {u"gain", Variant::FromDouble(0.5), Make(VT_R4, 0.5f)},
      {u"Scale", Variant::FromUtf8("1.25"), Variant::FromDouble(1.25)},
      {u"enabled", Variant::FromLong(1), Variant::FromBool(true)},
      {u"mode", Make(VT_UI1, BYTE{2}), Variant::FromLong(2)},
  };
  for (const auto& row : rows) {
    const std::string name = Utf8FromUtf16(row.field);
    ASSERT_EQ(Put(row.field, row.put), S_OK) << name;
    Variant read = Get(row.field);
    ASSERT_EQ(read->vt, row.read->vt) << name;
    if (read->vt == VT_BSTR) {
      EXPECT_EQ(Utf8FromBstr(read->bstrVal), Utf8FromBstr(row.read->bstrVal)) << name;
      EXPECT_NE(read->bstrVal, ReadAt<BSTR>(record_, kNameOffset)) << "a copy, not the field";
    } else {
      // Compares just the bytes that the type occupies, since the rest of the union carries no
      // meaning for it.
      EXPECT_EQ(std::memcmp(&read->llVal, &row.read->llVal, ElementSizeOf(read->vt)), 0) << name;
    }
  }
  // The enumeration field takes four bytes in the record, although the value was put as a single
  // byte.
  EXPECT_EQ(ReadAt<LONG>(record_, kModeOffset), 2);
  EXPECT_EQ(Utf8FromBstr(ReadAt<BSTR>(record_, kNameOffset)), "h\xC3\xA9llo");
}

TEST_F(RecordInfoTest, FailedPutsLeaveTheField) {
  ASSERT_EQ(Put(u"level", Make(VT_UI1, BYTE{9})), S_OK);
  // 300 is above 255, the most a VT_UI1 holds. Coercion has to finish before the field is touched,
  // which is why 9 is still there afterwards.
  EXPECT_EQ(Put(u"level", Variant::FromLong(300)), DISP_E_OVERFLOW);
  EXPECT_EQ(Put(u"level", Variant::FromUtf8("lots")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Get(u"level")->bVal, 9);
  EXPECT_EQ(Put(u"missing", Variant::FromLong(1)), DISP_E_UNKNOWNNAME);
  // "leve" is a prefix of a field name and "levels" below extends one, so names must match over
  // their full length.
  EXPECT_EQ(Put(u"leve", Variant::FromLong(1)), DISP_E_UNKNOWNNAME);
  Variant out = Variant::FromLong(5);
  EXPECT_EQ(info_->GetField(record_.data(), u"levels", out.Get()), DISP_E_UNKNOWNNAME);
  // A failed read empties the output variant and does not leave the old 5 in it.
  EXPECT_EQ(out->vt, VT_EMPTY);
  EXPECT_EQ(info_->GetField(nullptr, u"level", out.Get()), E_INVALIDARG);
  EXPECT_EQ(info_->PutField(record_.data(), nullptr, out.Get()), E_INVALIDARG);
  EXPECT_EQ(info_->PutField(record_.data(), u"level", nullptr), E_INVALIDARG);
}

TEST_F(RecordInfoTest, StringFieldIsOwnedAndReplaced) {
  ASSERT_EQ(Put(u"name", Variant::FromUtf8("first")), S_OK);
  ASSERT_EQ(Put(u"name", Variant::FromUtf8("second")), S_OK);  // frees "first"
  // The temporary variant that owns this string lives until the end of the full statement, so the
  // pointer stays valid for the comparison.
  EXPECT_EQ(Utf8FromBstr(Get(u"name")->bstrVal), "second");
}

TEST_F(RecordInfoTest, CopyDuplicatesOwnedFieldsAndClearFreesThem) {
  // Lives on the stack with one reference of its own. The record's reference has to be gone before
  // this function returns, because TearDown runs after the object has ceased to exist; the clear
  // at the end sees to that.
  CountingDispatch owner;
  ASSERT_EQ(Put(u"name", Variant::FromUtf8("copied")), S_OK);
  ASSERT_EQ(Put(u"owner", Variant::FromDispatch(&owner)), S_OK);
  EXPECT_EQ(owner.refs(), 2u);
  ASSERT_EQ(Put(u"id", Variant::FromLong(11)), S_OK);
  {
    Variant values;
    values->vt = VT_ARRAY | VT_UI4;
    values->parray = SafeArrayCreateVector(VT_UI4, 0, 2);
    ASSERT_EQ(Put(u"values", values), S_OK);
  }

  std::vector<unsigned char> copy(kSampleRecord.size, 0xCC);  // raw memory is fine
  ASSERT_EQ(info_->RecordCopy(record_.data(), copy.data()), S_OK);
  EXPECT_EQ(ReadAt<LONG>(copy, 13), 11);
  EXPECT_NE(ReadAt<BSTR>(copy, kNameOffset), ReadAt<BSTR>(record_, kNameOffset));
  EXPECT_EQ(Utf8FromBstr(ReadAt<BSTR>(copy, kNameOffset)), "copied");
  EXPECT_EQ(ReadAt<IDispatch*>(copy, kOwnerOffset), &owner);
  // Three references: the test's own, the one in record_ and the one in the copy.
  EXPECT_EQ(owner.refs(), 3u);
  SAFEARRAY* copied_values = ReadAt<SAFEARRAY*>(copy, kValuesOffset);
  ASSERT_NE(copied_values, nullptr);
  // The copy needs an array of its own, or clearing both records would destroy the same one twice.
  EXPECT_NE(copied_values, ReadAt<SAFEARRAY*>(record_, kValuesOffset));
  EXPECT_EQ(SafeArrayElementCount(copied_values), 2u);

  ASSERT_EQ(info_->RecordClear(copy.data()), S_OK);
  EXPECT_EQ(owner.refs(), 2u);
  // Cleared pointers become null, which is what makes the second clear below harmless.
  EXPECT_EQ(ReadAt<BSTR>(copy, kNameOffset), nullptr);
  EXPECT_EQ(ReadAt<SAFEARRAY*>(copy, kValuesOffset), nullptr);
  ASSERT_EQ(info_->RecordClear(copy.data()), S_OK);  // twice is harmless

  // Source and destination are the same memory, so neither a release nor an extra reference may
  // happen; the count stays at 2.
  ASSERT_EQ(info_->RecordCopy(record_.data(), record_.data()), S_OK);  // onto itself: no change
  EXPECT_EQ(owner.refs(), 2u);
  ASSERT_EQ(info_->RecordClear(record_.data()), S_OK);
  EXPECT_EQ(owner.refs(), 1u);
}

TEST_F(RecordInfoTest, CreatedRecordsAreZeroedAndDestroyedWithTheirFields) {
  void* record = info_->RecordCreate();
  ASSERT_NE(record, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (ULONG i = 0; i < kSampleRecord.size; ++i) ASSERT_EQ(bytes[i], 0) << i;
  Variant text = Variant::FromUtf8("freed with the record");
  ASSERT_EQ(info_->PutField(record, u"name", text.Get()), S_OK);
  // Frees the string in the name field as well as the record's memory.
  EXPECT_EQ(info_->RecordDestroy(record), S_OK);
  EXPECT_EQ(info_->RecordDestroy(nullptr), S_OK);
}

TEST_F(RecordInfoTest, MatchesByGuid) {
  ComPtr<IRecordInfo> same;
  ASSERT_EQ(CreateRecordInfo(kSampleRecord, same.Put()), S_OK);
  // Shares size and fields with the sample and differs in name and in the last GUID digit, so
  // equal layouts alone must not match.
  constexpr RecordDescription kOther{"Other", MakeGuid("{2E7C1D40-9A1B-4C3D-8E5F-60718293A4B6}"),
                                     56, kSampleFields};
  ComPtr<IRecordInfo> other;
  ASSERT_EQ(CreateRecordInfo(kOther, other.Put()), S_OK);
  EXPECT_EQ(info_->IsMatchingType(same.Get()), TRUE);
  EXPECT_EQ(info_->IsMatchingType(info_.Get()), TRUE);
  EXPECT_EQ(info_->IsMatchingType(other.Get()), FALSE);
  EXPECT_EQ(info_->IsMatchingType(nullptr), FALSE);
}

TEST(RecordInfoCreateTest, RejectsDescriptionsItCannotServe) {
  // A 4-byte field at offset 6 ends at 10, past the record's 8 bytes.
  constexpr std::array kOutside = {FieldDescription{"late", 6, {VT_I4, {}}}};
  // The record holds another record by value, a field type that creation refuses.
  constexpr std::array kNested = {FieldDescription{"inner", 0, {VT_RECORD, "Inner"}}};
  // VT_EMPTY has no storage, so the field would have no size.
  constexpr std::array kEmptyType = {FieldDescription{"nothing", 0, {VT_EMPTY, {}}}};
  const RecordDescription bad[] = {
      {"Outside", GUID_NULL, 8, kOutside},
      {"Nested", GUID_NULL, 16, kNested},
      {"EmptyType", GUID_NULL, 16, kEmptyType},
  };
  for (const auto& description : bad) {
    IRecordInfo* info = nullptr;
    EXPECT_EQ(CreateRecordInfo(description, &info), E_INVALIDARG) << description.name;
    EXPECT_EQ(info, nullptr);
  }
  EXPECT_EQ(CreateRecordInfo(kSampleRecord, nullptr), E_POINTER);
}

}  // namespace
}  // namespace ovra
