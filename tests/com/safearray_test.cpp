/*
 * Exercises creation, element access, resizing, locking, copying and destruction of safe arrays.
 * Elements that own something (strings, interfaces, variants, records) are copied on the way in
 * and on the way out, so the array and its caller each release their own. The tests show this by
 * comparing pointers, counting references and freeing sources early. A non-zero lock count blocks
 * destruction and resizing, so locks and unlocks must balance before an array is destroyed. One
 * fixture supplies a filled two-dimensional array, the other a record info whose references must
 * all be returned.
 */
#include "com/safearray.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "com/bstr.h"
#include "com/recordinfo.h"
#include "com/typeinfo.h"
#include "com/variant.h"
#include "counting_dispatch.h"

namespace ovra {
namespace {

using fakes::CountingDispatch;

// { LONG id; BSTR name; }
constexpr std::array kNamedFields = {
    FieldDescription{"id", 0, {VT_I4, {}}},
    FieldDescription{"name", 8, {VT_BSTR, {}}},
};
// The 4-byte id is followed by 4 bytes of padding so that the 8-byte pointer is aligned, which
// makes 16 bytes.
constexpr RecordDescription kNamedRecord{
    "Named", MakeGuid("{5B0A27E1-7C43-4F59-9D0E-2B9A61C0A002}"), 16, kNamedFields};

// The C++ view of the record described above. Field offsets and size must agree with that
// description, because the tests cast array data to this type.
struct Named {
  LONG id;
  BSTR name;
};
static_assert(sizeof(Named) == 16);

// Creates a three-element vector of each type. Types that own resources carry a feature flag of
// their own beside FADF_HAVEVARTYPE, and the comparison is exact, so an extra flag fails too.
TEST(SafeArrayTest, ElementTypesSetSizeFeaturesAndType) {
  struct Row {
    VARTYPE vt;
    UINT size;
    USHORT features;
  } rows[] = {
      {VT_UI1, 1, FADF_HAVEVARTYPE},
      {VT_I1, 1, FADF_HAVEVARTYPE},
      {VT_UI2, 2, FADF_HAVEVARTYPE},
      {VT_I2, 2, FADF_HAVEVARTYPE},
      {VT_BOOL, 2, FADF_HAVEVARTYPE},
      {VT_UI4, 4, FADF_HAVEVARTYPE},
      {VT_I4, 4, FADF_HAVEVARTYPE},
      {VT_INT, 4, FADF_HAVEVARTYPE},
      {VT_UINT, 4, FADF_HAVEVARTYPE},
      {VT_R4, 4, FADF_HAVEVARTYPE},
      {VT_ERROR, 4, FADF_HAVEVARTYPE},
      {VT_R8, 8, FADF_HAVEVARTYPE},
      {VT_I8, 8, FADF_HAVEVARTYPE},
      {VT_UI8, 8, FADF_HAVEVARTYPE},
      {VT_BSTR, sizeof(BSTR), FADF_BSTR | FADF_HAVEVARTYPE},
      {VT_DISPATCH, sizeof(void*), FADF_DISPATCH | FADF_HAVEVARTYPE},
      {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN | FADF_HAVEVARTYPE},
      {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT | FADF_HAVEVARTYPE},
  };
  for (const auto& row : rows) {
    SAFEARRAY* array = SafeArrayCreateVector(row.vt, 0, 3);
    ASSERT_NE(array, nullptr) << "vt " << row.vt;
    EXPECT_EQ(array->cbElements, row.size) << "vt " << row.vt;
    EXPECT_EQ(SafeArrayGetElemsize(array), row.size) << "vt " << row.vt;
    EXPECT_EQ(array->fFeatures, row.features) << "vt " << row.vt;
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    // VT_I4, VT_INT and VT_ERROR share size and flags, so the type has to be stored with the array
    // and cannot be worked out from them.
    EXPECT_EQ(vt, row.vt);
    // A new array must be unlocked, or the destroy below would be refused.
    EXPECT_EQ(array->cLocks, 0u);
    EXPECT_NE(array->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(SafeArrayTest, CreateRejectsWhatItCannotHold) {
  // The bound itself is valid, four elements from 0, so the first failures below come from the
  // element type.
  const SAFEARRAYBOUND bound{4, 0};
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &bound), nullptr);  // needs its record info
  EXPECT_EQ(SafeArrayCreateVectorEx(VT_RECORD, 0, 4, nullptr), nullptr);
  EXPECT_EQ(SafeArrayCreate(0x7FF, 1, &bound), nullptr);
  // Zero dimensions and a null bounds pointer fail even with a valid element type.
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
}

TEST(SafeArrayTest, OversizedArraysFailInsteadOfShrinking) {
  // 2^32 cells do not fit the element count.
  const SAFEARRAYBOUND square[] = {{0x10000, 0}, {0x10000, 0}};
  // 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits and would otherwise pass for an
  // empty array.
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, square), nullptr);
  // The last element's index would not fit a LONG.
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0x7FFFFFFF, 2), nullptr);

  // Starts with 0x10000 by 1 cells, which fit. The temporary bounds array lives until the call
  // returns.
  SAFEARRAY* array = SafeArrayCreate(
      VT_UI1, 2, std::array{SAFEARRAYBOUND{0x10000, 0}, SAFEARRAYBOUND{1, 0}}.data());
  ASSERT_NE(array, nullptr);
  const SAFEARRAYBOUND grown{0x10000, 0};
  // Growing the last dimension to 0x10000 would again need 2^32 cells.
  EXPECT_EQ(SafeArrayRedim(array, &grown), E_OUTOFMEMORY);
  LONG upper = 0;
  ASSERT_EQ(SafeArrayGetUBound(array, 2, &upper), S_OK);
  // The failed resize must leave the old bound of one element, 0 to 0.
  EXPECT_EQ(upper, 0);
  SafeArrayDestroy(array);
}

TEST(SafeArrayTest, AnEmptyDimensionMakesAnEmptyArrayInAnyPosition) {
  // The two large dimensions multiply to 2^32, so a running product overflows before it meets a
  // zero that comes last. With the zero at either end, both multiplication orders are covered.
  const SAFEARRAYBOUND first_empty[] = {{0, 0}, {0x10000, 0}, {0x10000, 0}};
  const SAFEARRAYBOUND last_empty[] = {{0x10000, 0}, {0x10000, 0}, {0, 0}};
  for (const SAFEARRAYBOUND* bounds : {first_empty, last_empty}) {
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 3, bounds);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayElementCount(array), 0u);
    SafeArrayDestroy(array);
  }
}

TEST(SafeArrayTest, VectorBoundsAndEmptyVector) {
  // Five elements from -3 have the upper bound -3 + 5 - 1 = 1.
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, -3, 5);
  ASSERT_NE(array, nullptr);
  LONG lower = 0;
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  ASSERT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, -3);
  EXPECT_EQ(upper, 1);
  EXPECT_EQ(SafeArrayElementCount(array), 5u);
  // Dimensions are numbered from 1, so 0 and, for a vector, 2 are out of range.
  EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
  SafeArrayDestroy(array);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  // The upper bound of an empty vector is 0 + 0 - 1 = -1, one below its lower bound.
  EXPECT_EQ(upper, -1);
  const LONG index = 0;
  BYTE value = 0;
  // Index 0 equals the lower bound, yet no element exists there.
  EXPECT_EQ(SafeArrayGetElement(empty, &index, &value), DISP_E_BADINDEX);
  SafeArrayDestroy(empty);
}

// Holds a 3 by 4 array of LONG whose dimensions differ in length and start at bounds other than 0,
// so swapped dimensions or a forgotten lower bound show up in the results.
class TwoDimensionTest : public ::testing::Test {
 protected:
  // First dimension 1..3, second -2..1.
  void SetUp() override {
    // Each bound is a count followed by a lower bound: {4, -2} covers -2, -1, 0 and 1.
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {4, -2}};
    array_ = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array_, nullptr);
    for (LONG i = 1; i <= 3; ++i) {
      for (LONG j = -2; j <= 1; ++j) {
        const LONG indices[] = {i, j};
        const LONG value = Value(i, j);
        ASSERT_EQ(SafeArrayPutElement(array_, indices, &value), S_OK);
      }
    }
  }
  void TearDown() override { EXPECT_EQ(SafeArrayDestroy(array_), S_OK); }

  // Gives each cell its own value, as j stays far below 100 in size: (2, -2) gives 198 and (1, 1)
  // gives 101.
  static LONG Value(LONG i, LONG j) { return i * 100 + j; }

  SAFEARRAY* array_ = nullptr;
};

TEST_F(TwoDimensionTest, BoundsAreStoredLastDimensionFirst) {
  // The descriptor keeps the bounds in reverse order, while the bound functions number dimensions
  // as the caller gave them. Code that reads rgsabound directly has to turn the index round.
  const SAFEARRAYBOUND* stored = array_->rgsabound;
  EXPECT_EQ(stored[0].cElements, 4u);
  EXPECT_EQ(stored[0].lLbound, -2);
  EXPECT_EQ(stored[1].cElements, 3u);
  EXPECT_EQ(stored[1].lLbound, 1);
  LONG bound = 0;
  ASSERT_EQ(SafeArrayGetLBound(array_, 1, &bound), S_OK);
  EXPECT_EQ(bound, 1);
  ASSERT_EQ(SafeArrayGetUBound(array_, 1, &bound), S_OK);
  EXPECT_EQ(bound, 3);
  ASSERT_EQ(SafeArrayGetLBound(array_, 2, &bound), S_OK);
  EXPECT_EQ(bound, -2);
  ASSERT_EQ(SafeArrayGetUBound(array_, 2, &bound), S_OK);
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(SafeArrayElementCount(array_), 12u);
}

TEST_F(TwoDimensionTest, ElementsReadBackAndTheFirstDimensionVariesFastest) {
  for (LONG i = 1; i <= 3; ++i) {
    for (LONG j = -2; j <= 1; ++j) {
      const LONG indices[] = {i, j};
      LONG value = 0;
      ASSERT_EQ(SafeArrayGetElement(array_, indices, &value), S_OK);
      EXPECT_EQ(value, Value(i, j));
      void* element = nullptr;
      ASSERT_EQ(SafeArrayPtrOfIndex(array_, indices, &element), S_OK);
      // Subtracts each lower bound and steps three cells for each j, the length of the first
      // dimension. The last element (3, 1) gives 2 + 3 * 3 = 11, the last of 12 cells.
      const std::size_t cell = static_cast<std::size_t>((i - 1) + (j + 2) * 3);
      EXPECT_EQ(element, static_cast<LONG*>(array_->pvData) + cell) << i << "," << j;
    }
  }
}

TEST_F(TwoDimensionTest, IndicesOutsideAnyDimensionAreRejected) {
  // Each pair has one index out of range, four of them by a single step. The last uses the
  // smallest LONG, from which subtracting the lower bound 1 would overflow 32 bits.
  const LONG bad[][2] = {{0, -2}, {4, 0}, {1, -3}, {1, 2}, {-0x7FFFFFFF - 1, 0}};
  for (const auto& indices : bad) {
    LONG value = 0;
    void* element = nullptr;
    EXPECT_EQ(SafeArrayGetElement(array_, indices, &value), DISP_E_BADINDEX)
        << indices[0] << "," << indices[1];
    EXPECT_EQ(SafeArrayPutElement(array_, indices, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(array_, indices, &element), DISP_E_BADINDEX);
  }
}

TEST_F(TwoDimensionTest, RedimResizesTheLastDimensionKeepingElements) {
  // Six elements from -2 reach up to 3. As the last dimension varies slowest, its new cells follow
  // the old ones and no element changes its cell.
  const SAFEARRAYBOUND longer{6, -2};
  ASSERT_EQ(SafeArrayRedim(array_, &longer), S_OK);
  LONG upper = 0;
  ASSERT_EQ(SafeArrayGetUBound(array_, 2, &upper), S_OK);
  EXPECT_EQ(upper, 3);
  for (LONG i = 1; i <= 3; ++i) {
    for (LONG j = -2; j <= 3; ++j) {
      const LONG indices[] = {i, j};
      LONG value = -1;
      ASSERT_EQ(SafeArrayGetElement(array_, indices, &value), S_OK);
      // Cells with j of 2 or 3 are new and must read as zero.
      EXPECT_EQ(value, j <= 1 ? Value(i, j) : 0) << i << "," << j;
    }
  }
  // Keeps the first three cells, one for each i, and renumbers the last dimension from 0.
  const SAFEARRAYBOUND shorter{1, 0};
  ASSERT_EQ(SafeArrayRedim(array_, &shorter), S_OK);
  EXPECT_EQ(SafeArrayElementCount(array_), 3u);
  const LONG first[] = {2, 0};
  LONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(array_, first, &value), S_OK);
  EXPECT_EQ(value, Value(2, -2));  // same cell, new lower bound
}

TEST_F(TwoDimensionTest, CopyKeepsShapeAndValues) {
  ASSERT_EQ(SafeArrayLock(array_), S_OK);  // a locked array may still be copied
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array_, &copy), S_OK);
  ASSERT_EQ(SafeArrayUnlock(array_), S_OK);
  ASSERT_NE(copy, nullptr);
  // The lock belongs to the source array and must not be carried over, or the copy could not be
  // destroyed.
  EXPECT_EQ(copy->cLocks, 0u);
  EXPECT_EQ(copy->fFeatures, array_->fFeatures);
  EXPECT_NE(copy->pvData, array_->pvData);
  // Compares both stored bounds and then all 12 elements as raw bytes, which is enough for LONG
  // since it owns nothing.
  EXPECT_EQ(std::memcmp(copy->rgsabound, array_->rgsabound, 2 * sizeof(SAFEARRAYBOUND)), 0);
  EXPECT_EQ(std::memcmp(copy->pvData, array_->pvData, 12 * sizeof(LONG)), 0);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArrayTest, LockCountGuardsDestroyAndRedim) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(array, nullptr);
  // With no lock held, unlocking is an error and must not take the count below zero.
  EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);

  void* data = nullptr;
  // Accessing the data takes a lock as well as returning the pointer, so the count is 1 here and 2
  // after the explicit lock.
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(data, array->pvData);
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  EXPECT_EQ(array->cLocks, 2u);
  const SAFEARRAYBOUND bound{8, 0};
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayRedim(array, &bound), DISP_E_ARRAYISLOCKED);
  // The refused calls must leave the data where it is, because a lock holder may still be using
  // the pointer.
  EXPECT_EQ(array->pvData, data);
  ASSERT_EQ(SafeArrayUnlock(array), S_OK);
  // One unlock leaves the count at 1, which is still enough to block destruction.
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  // Gives back the last lock; a further unaccess fails, and the destroy then succeeds.
  ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArrayTest, NullArgumentsAreRejected) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 1);
  const LONG index = 0;
  LONG value = 0;
  void* pointer = nullptr;
  VARTYPE vt = VT_EMPTY;
  IRecordInfo* info = nullptr;
  const SAFEARRAYBOUND bound{1, 0};
  // The calls run while the table is being filled, and the loop below just compares their results.
  // Arguments other than the tested one are valid, so a null cannot hide behind another error.
  struct Row {
    const char* name;
    HRESULT hr;
  } rows[] = {
      {"Lock", SafeArrayLock(nullptr)},
      {"Unlock", SafeArrayUnlock(nullptr)},
      {"AccessData", SafeArrayAccessData(nullptr, &pointer)},
      {"AccessData out", SafeArrayAccessData(array, nullptr)},
      {"UnaccessData", SafeArrayUnaccessData(nullptr)},
      {"GetElement", SafeArrayGetElement(nullptr, &index, &value)},
      {"GetElement indices", SafeArrayGetElement(array, nullptr, &value)},
      {"GetElement out", SafeArrayGetElement(array, &index, nullptr)},
      {"PutElement", SafeArrayPutElement(nullptr, &index, &value)},
      {"PutElement value", SafeArrayPutElement(array, &index, nullptr)},
      {"PtrOfIndex", SafeArrayPtrOfIndex(nullptr, &index, &pointer)},
      {"GetLBound", SafeArrayGetLBound(nullptr, 1, &value)},
      {"GetUBound", SafeArrayGetUBound(nullptr, 1, &value)},
      {"GetVartype", SafeArrayGetVartype(nullptr, &vt)},
      {"GetRecordInfo", SafeArrayGetRecordInfo(nullptr, &info)},
      {"GetRecordInfo of a non-record array", SafeArrayGetRecordInfo(array, &info)},
      {"Redim", SafeArrayRedim(nullptr, &bound)},
      {"DestroyData", SafeArrayDestroyData(nullptr)},
      {"Copy out", SafeArrayCopy(array, nullptr)},
  };
  for (const auto& row : rows) EXPECT_EQ(row.hr, E_INVALIDARG) << row.name;
  // Null counts as nothing to do for destroy and as an empty array for the two counting functions.
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayElementCount(nullptr), 0u);
  // Starts out non-null to show that copying a null array succeeds and sets the output to null.
  SAFEARRAY* copy = array;
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
  SafeArrayDestroy(array);
}

TEST(SafeArrayTest, StringElementsAreCopiedInAndOut) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 3);
  ASSERT_NE(array, nullptr);
  const LONG first = 0;
  const LONG second = 1;
  BSTR text = BstrFromUtf8("first");
  ASSERT_EQ(SafeArrayPutElement(array, &first, text), S_OK);  // the BSTR itself, not its address
  // The source is freed at once, so the array must have made its own copy.
  SysFreeString(text);
  // Replacing frees the old string (the sanitizer would report a leak).
  BSTR replacement = BstrFromUtf8("replaced");
  ASSERT_EQ(SafeArrayPutElement(array, &first, replacement), S_OK);
  ASSERT_EQ(SafeArrayPutElement(array, &second, replacement), S_OK);
  SysFreeString(replacement);
  // For strings a null value is a valid element, the null BSTR, whereas a LONG array rejects a
  // null value pointer. Storing it also frees the string that was there.
  ASSERT_EQ(SafeArrayPutElement(array, &second, nullptr), S_OK);

  BSTR out = nullptr;
  // Reading takes the address of a BSTR, unlike writing, and the caller has to free the copy it
  // receives.
  ASSERT_EQ(SafeArrayGetElement(array, &first, &out), S_OK);
  BSTR* stored = static_cast<BSTR*>(array->pvData);
  EXPECT_NE(out, stored[0]);
  EXPECT_EQ(Utf8FromBstr(out), "replaced");
  SysFreeString(out);
  ASSERT_EQ(SafeArrayGetElement(array, &second, &out), S_OK);
  EXPECT_EQ(out, nullptr);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
  BSTR* copied = static_cast<BSTR*>(copy->pvData);
  // The copied array needs strings of its own, as both arrays are destroyed below and each frees
  // its elements.
  EXPECT_NE(copied[0], stored[0]);
  EXPECT_EQ(Utf8FromBstr(copied[0]), "replaced");
  SafeArrayDestroy(copy);
  SafeArrayDestroy(array);
}

TEST(SafeArrayTest, InterfaceElementsHoldReferences) {
  CountingDispatch a;
  CountingDispatch b;
  SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
  ASSERT_NE(array, nullptr);
  const LONG first = 0;
  const LONG second = 1;
  // Interface elements are passed as the pointer itself. The cast comes first because the
  // parameter is untyped, and the array will treat the address as that of an IDispatch.
  ASSERT_EQ(SafeArrayPutElement(array, &first, static_cast<IDispatch*>(&a)), S_OK);
  ASSERT_EQ(SafeArrayPutElement(array, &second, static_cast<IDispatch*>(&a)), S_OK);
  // One reference is the test's own, and each of the two elements adds another.
  EXPECT_EQ(a.refs(), 3u);
  ASSERT_EQ(SafeArrayPutElement(array, &second, static_cast<IDispatch*>(&b)), S_OK);
  // Replacing the second element releases its reference to a, from 3 to 2, and takes one on b.
  EXPECT_EQ(a.refs(), 2u);
  EXPECT_EQ(b.refs(), 2u);

  IDispatch* out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(array, &second, &out), S_OK);
  EXPECT_EQ(out, &b);
  // The returned pointer carries a reference that the caller releases.
  EXPECT_EQ(b.refs(), 3u);
  out->Release();

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
  // The copied array adds a reference for each element, so both objects go from 2 to 3.
  EXPECT_EQ(a.refs(), 3u);
  EXPECT_EQ(b.refs(), 3u);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  // With both arrays destroyed, just the test's own references remain.
  EXPECT_EQ(a.refs(), 1u);
  EXPECT_EQ(b.refs(), 1u);
}

TEST(SafeArrayTest, VariantElementsAreDeepCopied) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 1, 2);
  ASSERT_NE(array, nullptr);
  const LONG index = 2;
  Variant text = Variant::FromUtf8("in a variant");
  ASSERT_EQ(SafeArrayPutElement(array, &index, text.Get()), S_OK);
  // The lower bound is 1, so index 2 is the second element, one step into the data.
  const auto* stored = static_cast<const VARIANT*>(array->pvData) + 1;
  EXPECT_EQ(stored->vt, VT_BSTR);
  EXPECT_NE(stored->bstrVal, text->bstrVal);

  // Needs no VariantInit before the read, which fills it in. The caller clears it afterwards to
  // free the string copy.
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
  EXPECT_NE(out.bstrVal, stored->bstrVal);
  EXPECT_EQ(Utf8FromBstr(out.bstrVal), "in a variant");
  VariantClear(&out);
  SafeArrayDestroy(array);
}

TEST(SafeArrayTest, RedimFreesDroppedElementsAndZeroesNewOnes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 3);
  for (LONG i = 0; i < 3; ++i) {
    // This string is freed at the end of each pass, so the array lives on its own copies.
    Bstr text("element");
    ASSERT_EQ(SafeArrayPutElement(array, &i, text.Get()), S_OK);
  }
  const SAFEARRAYBOUND shorter{1, 0};
  ASSERT_EQ(SafeArrayRedim(array, &shorter), S_OK);  // the sanitizer checks the two freed
  const SAFEARRAYBOUND longer{4, 0};
  ASSERT_EQ(SafeArrayRedim(array, &longer), S_OK);
  const BSTR* stored = static_cast<const BSTR*>(array->pvData);
  EXPECT_EQ(Utf8FromBstr(stored[0]), "element");
  // Cells 1 and 2 once held strings that the shrink freed. They have to come back as null, or
  // destroying the array would free them a second time.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(stored[i], nullptr) << i;
  EXPECT_EQ(SafeArrayRedim(array, nullptr), E_INVALIDARG);
  SafeArrayDestroy(array);
}

TEST(SafeArrayTest, DestroyDataKeepsTheDescriptor) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 1);
  const LONG index = 0;
  Bstr text("x");
  ASSERT_EQ(SafeArrayPutElement(array, &index, text.Get()), S_OK);
  ASSERT_EQ(SafeArrayDestroyData(array), S_OK);
  EXPECT_EQ(array->pvData, nullptr);
  BSTR out = nullptr;
  // Index 0 is still within the bounds, so the missing data gives E_UNEXPECTED and not
  // DISP_E_BADINDEX.
  EXPECT_EQ(SafeArrayGetElement(array, &index, &out), E_UNEXPECTED);
  // Destroying the array must cope with data that is already gone.
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// Holds the record info by raw pointer, so the tests can count its references exactly and the
// final Release can be checked to return 0.
class RecordArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateRecordInfo(kNamedRecord, &info_), S_OK); }
  void TearDown() override {
    if (info_) {
      EXPECT_EQ(info_->Release(), 0u) << "an array kept a reference";
    }
  }
  // AddRef returns the count with the new reference included, so one is taken off to report the
  // state before the call.
  ULONG References() {
    const ULONG count = info_->AddRef();
    info_->Release();
    return count - 1;
  }

  IRecordInfo* info_ = nullptr;
};

TEST_F(RecordArrayTest, ArrayKeepsItsRecordInfo) {
  SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info_);
  ASSERT_NE(array, nullptr);
  // Record arrays carry this flag alone, without FADF_HAVEVARTYPE, so VT_RECORD below has to
  // follow from the flag.
  EXPECT_EQ(array->fFeatures, FADF_RECORD);
  EXPECT_EQ(array->cbElements, 16u);
  // One reference is held by the fixture and one by the array.
  EXPECT_EQ(References(), 2u);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
  EXPECT_EQ(vt, VT_RECORD);
  IRecordInfo* got = nullptr;
  ASSERT_EQ(SafeArrayGetRecordInfo(array, &got), S_OK);
  EXPECT_EQ(got, info_);
  // The caller receives a reference of its own and has to release it.
  EXPECT_EQ(References(), 3u);
  got->Release();
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(References(), 1u);
}

TEST_F(RecordArrayTest, RecordsAndTheirStringsAreCopied) {
  SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info_);
  ASSERT_NE(array, nullptr);
  Named record{42, BstrFromUtf8("answer")};
  const LONG index = 1;
  ASSERT_EQ(SafeArrayPutElement(array, &index, &record), S_OK);
  // Index 1 of an array that starts at 0 is the second record, 16 bytes into the data.
  const Named* stored = static_cast<const Named*>(array->pvData) + 1;
  EXPECT_EQ(stored->id, 42);
  EXPECT_NE(stored->name, record.name);
  // Frees the caller's string, so the comparison after it reads the array's own copy.
  SysFreeString(record.name);
  EXPECT_EQ(Utf8FromBstr(stored->name), "answer");

  Named out{};
  ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
  EXPECT_EQ(out.id, 42);
  EXPECT_NE(out.name, stored->name);
  EXPECT_EQ(Utf8FromBstr(out.name), "answer");
  // The record read out owns its string, and the caller frees it.
  SysFreeString(out.name);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
  // The fixture and the two arrays each hold one reference.
  EXPECT_EQ(References(), 3u);
  const Named* copied = static_cast<const Named*>(copy->pvData) + 1;
  EXPECT_EQ(copied->id, 42);
  EXPECT_NE(copied->name, stored->name);
  EXPECT_EQ(Utf8FromBstr(copied->name), "answer");
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  // The source array and its strings are gone by now, so this read succeeds only if the copy
  // shares nothing with them.
  EXPECT_EQ(Utf8FromBstr(copied->name), "answer");
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

}  // namespace
}  // namespace ovra
