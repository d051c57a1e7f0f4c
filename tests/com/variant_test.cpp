/*
 * Checks how variants are initialised, cleared, copied and dereferenced, with the focus on who
 * owns the payload. Ownership shows in the reference counts of fakes, in pointers that must differ
 * between source and copy, and in copies read after their source is cleared; freed strings and
 * arrays are left to the sanitizer. Raw VARIANTs are used where a test needs an odd type or
 * explicit control, and must be initialised first and cleared by hand if they own something. The
 * Variant holder does both by itself.
 */
#include "com/variant.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "com/bstr.h"
#include "com/recordinfo.h"
#include "com/safearray.h"
#include "com/typeinfo.h"
#include "counting_dispatch.h"

namespace ovra {
namespace {

using fakes::CountingDispatch;
using fakes::CountingUnknown;

// { LONG id; BSTR name; }
constexpr std::array kNamedFields = {
    FieldDescription{"id", 0, {VT_I4, {}}},
    FieldDescription{"name", 8, {VT_BSTR, {}}},
};
// The size of 16 follows from the offsets: id takes bytes 0 to 3, padding aligns the string
// pointer to byte 8, and that pointer takes eight bytes. NameOf relies on the same offset.
constexpr RecordDescription kNamedRecord{
    "Named", MakeGuid("{5B0A27E1-7C43-4F59-9D0E-2B9A61C0A001}"), 16, kNamedFields};

std::string TextOf(BSTR s) { return Utf8FromBstr(s); }

TEST(VariantTest, InitIsEmpty) {
  VARIANT v;
  // Set to something else first, so that VT_EMPTY can only come from VariantInit.
  v.vt = VT_I4;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantTest, ClearReleasesWhatItOwns) {
  CountingDispatch dispatch;
  CountingUnknown unknown;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = &dispatch;
  // This is the reference that v owns and VariantClear must give back, taking the count from 2 to
  // 1.
  dispatch.AddRef();
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(dispatch.refs(), 1u);

  v.vt = VT_UNKNOWN;
  v.punkVal = &unknown;
  unknown.AddRef();
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(unknown.refs(), 1u);

  // The sanitizer reports the string and the array if they are not freed.
  v.vt = VT_BSTR;
  v.bstrVal = BstrFromUtf8("owned");
  ASSERT_EQ(VariantClear(&v), S_OK);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  BSTR element = SysAllocString(u"element");
  // Only element 1 is filled, so clearing has to cope with a null string in element 0 as well as
  // free a real one.
  const LONG index = 1;
  ASSERT_EQ(SafeArrayPutElement(v.parray, &index, element), S_OK);
  // The array stored its own copy, so the original is still ours to free.
  SysFreeString(element);
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantTest, ClearOfAReferenceOwnsNothing) {
  CountingDispatch dispatch;
  IDispatch* target = &dispatch;
  BSTR text = BstrFromUtf8("kept");
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_DISPATCH;
  v.ppdispVal = &target;
  ASSERT_EQ(VariantClear(&v), S_OK);
  // Still the fake's initial reference: clearing a VT_BYREF variant resets it without touching the
  // target.
  EXPECT_EQ(dispatch.refs(), 1u);
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = &text;
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(TextOf(text), "kept");
  SysFreeString(text);
}

// Covers an undefined type number, VT_VARIANT without VT_BYREF, modifiers on types that carry no
// value, and the reserved bit 0x8000. VT_DECIMAL is rejected here too. The type must stay as it
// was, since nothing was cleared.
TEST(VariantTest, ClearRejectsUnknownTypes) {
  const VARTYPE bad[] = {
      0x7FF,          VT_VARIANT, VT_BYREF | VT_EMPTY, VT_BYREF | VT_NULL, VT_ARRAY | VT_EMPTY,
      0x8000 | VT_I4, VT_DECIMAL};
  for (VARTYPE vt : bad) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << "vt " << vt;
    EXPECT_EQ(v.vt, vt);
  }
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(VariantTest, ClearLeavesALockedArrayInPlace) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  // The failed clear kept the pointer, so once the lock is gone the same variant can be cleared
  // normally.
  ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

// Holds one reference to a record description for the test's duration. TearDown demands that
// releasing it yields 0, so a record variant that leaks its reference to info_ fails the test even
// if nothing else notices.
class VariantRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateRecordInfo(kNamedRecord, &info_), S_OK); }
  void TearDown() override {
    // Still null if SetUp failed, because TearDown runs in that case too.
    if (info_) {
      EXPECT_EQ(info_->Release(), 0u);
    }
  }

  // A VT_RECORD variant owning a record {id, name} and one reference to info_.
  VARIANT MakeRecord(LONG id, const char* name) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_RECORD;
    v.record.pRecInfo = info_;
    info_->AddRef();
    v.record.pvRecord = info_->RecordCreate();
    Variant id_value = Variant::FromLong(id);
    Variant name_value = Variant::FromUtf8(name);
    // The record needs its own copy of the text, because name_value frees its string when this
    // function returns.
    EXPECT_EQ(info_->PutField(v.record.pvRecord, u"id", id_value.Get()), S_OK);
    EXPECT_EQ(info_->PutField(v.record.pvRecord, u"name", name_value.Get()), S_OK);
    return v;
  }

  // Reads the string pointer from byte 8, where kNamedFields places name. The result is borrowed
  // from the record and must not be freed.
  static BSTR NameOf(const VARIANT& v) {
    BSTR name;
    std::memcpy(&name, static_cast<const char*>(v.record.pvRecord) + 8, sizeof name);
    return name;
  }

  IRecordInfo* info_ = nullptr;
};

TEST_F(VariantRecordTest, ClearDestroysTheRecordAndReleasesItsInfo) {
  VARIANT v = MakeRecord(7, "seven");
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // Only the fixture's reference is left (the sanitizer sees the record freed).
  EXPECT_EQ(info_->AddRef(), 2u);
  info_->Release();
}

TEST_F(VariantRecordTest, CopyDuplicatesTheRecordAndItsStrings) {
  VARIANT source = MakeRecord(3, "three");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  ASSERT_EQ(copy.vt, VT_RECORD);
  EXPECT_EQ(copy.record.pRecInfo, info_);
  EXPECT_NE(copy.record.pvRecord, source.record.pvRecord);
  EXPECT_NE(NameOf(copy), NameOf(source));
  EXPECT_EQ(TextOf(NameOf(copy)), "three");
  EXPECT_EQ(info_->AddRef(), 4u);  // fixture, source, copy, this call
  info_->Release();
  // Destroying the source first shows that the copy shares neither the record nor its string.
  ASSERT_EQ(VariantClear(&source), S_OK);
  EXPECT_EQ(TextOf(NameOf(copy)), "three");
  ASSERT_EQ(VariantClear(&copy), S_OK);
}

TEST(VariantTest, CopyIsDeep) {
  CountingDispatch dispatch;
  Variant text = Variant::FromUtf8("text");
  // Constructing from a plain VARIANT makes a deep copy, so both holders free a string of their
  // own.
  Variant copy(*text.Get());
  ASSERT_EQ(copy->vt, VT_BSTR);
  EXPECT_NE(copy->bstrVal, text->bstrVal);
  EXPECT_EQ(TextOf(copy->bstrVal), "text");

  {
    Variant object = Variant::FromDispatch(&dispatch);
    EXPECT_EQ(dispatch.refs(), 2u);
    Variant object_copy = object;
    // The fake itself, object and object_copy: copying an interface adds a reference and does not
    // clone the object.
    EXPECT_EQ(dispatch.refs(), 3u);
  }
  EXPECT_EQ(dispatch.refs(), 1u);

  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_UI4;
  array.parray = SafeArrayCreateVector(VT_UI4, 0, 3);
  const LONG index = 2;
  const ULONG value = 42;
  ASSERT_EQ(SafeArrayPutElement(array.parray, &index, &value), S_OK);
  VARIANT array_copy;
  VariantInit(&array_copy);
  ASSERT_EQ(VariantCopy(&array_copy, &array), S_OK);
  EXPECT_NE(array_copy.parray, array.parray);
  ULONG read = 0;
  ASSERT_EQ(SafeArrayGetElement(array_copy.parray, &index, &read), S_OK);
  EXPECT_EQ(read, 42u);
  VariantClear(&array);
  VariantClear(&array_copy);
}

TEST(VariantTest, CopyClearsTheDestinationFirst) {
  CountingDispatch old_object;
  Variant dest = Variant::FromDispatch(&old_object);
  Variant source = Variant::FromLong(5);
  ASSERT_EQ(VariantCopy(dest.Get(), source.Get()), S_OK);
  // The count went from 2 to 1, so the overwritten object was released.
  EXPECT_EQ(old_object.refs(), 1u);
  EXPECT_EQ(dest->vt, VT_I4);
  EXPECT_EQ(dest->lVal, 5);
  // Onto itself: nothing changes, nothing is freed.
  ASSERT_EQ(VariantCopy(source.Get(), source.Get()), S_OK);
  EXPECT_EQ(source->lVal, 5);
}

TEST(VariantTest, CopyOfABadTypeFailsAndKeepsTheDestination) {
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7FF;
  Variant dest = Variant::FromLong(1);
  // The source type has to be checked before the destination is cleared, or the old value would be
  // lost.
  EXPECT_EQ(VariantCopy(dest.Get(), &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(dest->vt, VT_I4);
  EXPECT_EQ(VariantCopy(nullptr, dest.Get()), E_INVALIDARG);
}

TEST(VariantTest, CopyIndFollowsReferences) {
  LONG number = 17;
  BSTR text = BstrFromUtf8("by reference");
  CountingDispatch dispatch;
  IDispatch* object = &dispatch;
  Variant inner = Variant::FromDouble(2.5);

  VARIANT ref;
  VariantInit(&ref);
  // Reused for every case below, so each copy must also release what the previous one left in it.
  Variant out;

  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  ASSERT_EQ(VariantCopyInd(out.Get(), &ref), S_OK);
  EXPECT_EQ(out->vt, VT_I4);
  EXPECT_EQ(out->lVal, 17);

  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(out.Get(), &ref), S_OK);
  EXPECT_EQ(out->vt, VT_BSTR);
  EXPECT_NE(out->bstrVal, text);
  EXPECT_EQ(TextOf(out->bstrVal), "by reference");

  ref.vt = VT_BYREF | VT_DISPATCH;
  ref.ppdispVal = &object;
  ASSERT_EQ(VariantCopyInd(out.Get(), &ref), S_OK);
  EXPECT_EQ(out->pdispVal, &dispatch);
  // The fake's own reference plus the one that out now holds.
  EXPECT_EQ(dispatch.refs(), 2u);

  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = inner.Get();
  ASSERT_EQ(VariantCopyInd(out.Get(), &ref), S_OK);
  // Overwriting out with the double released the object it held.
  EXPECT_EQ(dispatch.refs(), 1u);
  EXPECT_EQ(out->vt, VT_R8);
  EXPECT_EQ(out->dblVal, 2.5);

  // In place: the reference is replaced by the value.
  VARIANT in_place;
  VariantInit(&in_place);
  in_place.vt = VT_BYREF | VT_BSTR;
  in_place.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&in_place, &in_place), S_OK);
  EXPECT_EQ(in_place.vt, VT_BSTR);
  EXPECT_NE(in_place.bstrVal, text);
  // Frees only the copy; text was merely borrowed and is freed separately below.
  VariantClear(&in_place);
  SysFreeString(text);
}

// A reference to a variant may be followed one step only, so a variant that is itself a reference
// is refused. null_ref gets no pointer, so that case relies on VariantInit leaving the pointer
// null.
TEST(VariantTest, CopyIndRejectsBrokenReferences) {
  LONG number = 1;
  VARIANT to_number;
  VariantInit(&to_number);
  to_number.vt = VT_BYREF | VT_I4;
  to_number.plVal = &number;
  VARIANT nested;
  VariantInit(&nested);
  nested.vt = VT_BYREF | VT_VARIANT;
  nested.pvarVal = &to_number;
  VARIANT null_ref;
  VariantInit(&null_ref);
  null_ref.vt = VT_BYREF | VT_I4;

  Variant out;
  EXPECT_EQ(VariantCopyInd(out.Get(), &nested), E_INVALIDARG);
  EXPECT_EQ(VariantCopyInd(out.Get(), &null_ref), E_INVALIDARG);
  EXPECT_EQ(out->vt, VT_EMPTY);
}

TEST(VariantTest, HolderConstructors) {
  EXPECT_EQ(Variant::FromLong(-3)->lVal, -3);
  EXPECT_EQ(Variant::FromULong(4000000000u)->vt, VT_UI4);
  EXPECT_EQ(Variant::FromBool(true)->boolVal, VARIANT_TRUE);
  EXPECT_EQ(Variant::FromBool(false)->boolVal, VARIANT_FALSE);
  // A two-byte UTF-8 character must survive the trip to UTF-16 and back.
  EXPECT_EQ(TextOf(Variant::FromUtf8("\xC3\xA9")->bstrVal), "\xC3\xA9");
  Variant moved = Variant::FromUtf8("x");
  Variant target = std::move(moved);
  // The moved-from holder must be empty, otherwise both destructors would free the same string.
  EXPECT_EQ(moved->vt, VT_EMPTY);
  EXPECT_EQ(target->vt, VT_BSTR);
}

}  // namespace
}  // namespace ovra
