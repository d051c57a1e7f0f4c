// The utilities object: counting and indexing connected-display arrays.
#include "display/utilities.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/display.h"
#include "display_fakes.h"

namespace ovra::testing {
namespace {

// Runs the utilities object over SAFEARRAYs and checks the count, the element handed back, the
// HRESULT and, in several tests, that the array is left unlocked. SetUp creates the object for
// each test, and a failed assertion there skips the test body. Displays gives entry i the ID i +
// 1, so a test can tell through IdOf which element came back, whatever the array's lower bound.
// The last test takes its array from a Display object instead and calls by name through IDispatch,
// as a script would.
class UtilitiesTest : public DisplayObjectTest {
 protected:
  void SetUp() override {
    DisplayObjectTest::SetUp();
    utilities_ = Create<IOvraUtilities>(ClassIdOf("OvraUtilities"));
    ASSERT_TRUE(utilities_);
  }
  // A VT_DISPATCH vector of new connected-display objects with IDs 1, 2, 3 ...
  OwnedSafeArray Displays(ULONG count, LONG lower_bound = 0) {
    OwnedSafeArray array(SafeArrayCreateVector(VT_DISPATCH, lower_bound, count));
    for (ULONG i = 0; i < count; ++i) {
      auto entry = Create<IConnectedDisplays>(ClassIdOf("ConnectedDisplays"));
      entry->put_DisplayID(i + 1);
      // SAFEARRAY indices start at the lower bound, not at zero: with a lower bound of 5, i = 1 is
      // stored at index 6 and has ID 2.
      LONG index = lower_bound + static_cast<LONG>(i);
      // For VT_DISPATCH the array takes its own reference, so the display outlives entry, which is
      // released at the end of each pass.
      EXPECT_EQ(SafeArrayPutElement(array.get(), &index, static_cast<IDispatch*>(entry.Get())),
                S_OK);
    }
    return array;
  }
  static ULONG IdOf(IConnectedDisplays* entry) {
    ULONG id = 0;
    EXPECT_EQ(entry->get_DisplayID(&id), S_OK);
    return id;
  }

  ComPtr<IOvraUtilities> utilities_;
};

TEST_F(UtilitiesTest, CountsAndIndexesAnArrayOfThree) {
  auto array = Displays(3);
  ULONG count = 0;
  ASSERT_EQ(utilities_->GetCount(array.get(), &count), S_OK);
  EXPECT_EQ(count, 3u);
  for (ULONG index = 0; index < 3; ++index) {
    ComPtr<IConnectedDisplays> entry;
    ASSERT_EQ(utilities_->GetElementFromSafeArrayAt(index, array.get(), entry.Put()), S_OK);
    ASSERT_TRUE(entry);
    EXPECT_EQ(IdOf(entry.Get()), index + 1);
  }
  // A non-null start value shows that the failing call itself clears the output pointer.
  IConnectedDisplays* past_end = reinterpret_cast<IConnectedDisplays*>(0x1);
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(3, array.get(), &past_end), E_FAIL);
  EXPECT_EQ(past_end, nullptr);
  EXPECT_EQ(array->cLocks, 0u);
}

TEST_F(UtilitiesTest, EmptyArrayCountsZeroAndHasNoElement) {
  auto array = Displays(0);
  // Starts at 9 so that a count of 0 must have been written by the call.
  ULONG count = 9;
  ASSERT_EQ(utilities_->GetCount(array.get(), &count), S_OK);
  EXPECT_EQ(count, 0u);
  ComPtr<IConnectedDisplays> entry;
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(0, array.get(), entry.Put()), E_FAIL);
}

TEST_F(UtilitiesTest, IndexCountsFromTheStartWhateverTheLowerBound) {
  auto array = Displays(2, /*lower_bound=*/5);
  ULONG count = 0;
  ASSERT_EQ(utilities_->GetCount(array.get(), &count), S_OK);
  EXPECT_EQ(count, 2u);
  ComPtr<IConnectedDisplays> entry;
  // The valid SAFEARRAY indices are 5 and 6 here, yet the utilities index 0 means the first
  // element, the one with ID 1.
  ASSERT_EQ(utilities_->GetElementFromSafeArrayAt(0, array.get(), entry.Put()), S_OK);
  EXPECT_EQ(IdOf(entry.Get()), 1u);
}

TEST_F(UtilitiesTest, ArrayOfNumbersGivesNoElement) {
  OwnedSafeArray numbers(SafeArrayCreateVector(VT_UI4, 0, 3));
  ULONG count = 0;
  ASSERT_EQ(utilities_->GetCount(numbers.get(), &count), S_OK);
  EXPECT_EQ(count, 3u);
  IConnectedDisplays* entry = reinterpret_cast<IConnectedDisplays*>(0x1);
  // The element type is wrong but the index is in range, so the call succeeds with a null pointer.
  // A caller must test the pointer as well as the HRESULT.
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(1, numbers.get(), &entry), S_OK);
  EXPECT_EQ(entry, nullptr);
}

TEST_F(UtilitiesTest, NullElementIsEPointerAndTheArrayIsUnlockedAgain) {
  auto array = Displays(2);
  LONG second = 1;
  ASSERT_EQ(SafeArrayPutElement(array.get(), &second, nullptr), S_OK);
  ComPtr<IConnectedDisplays> entry;
  // Index 1 is within the count of 2, so an empty slot is told apart from an index past the end,
  // which gives E_FAIL.
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(1, array.get(), entry.Put()), E_POINTER);
  EXPECT_EQ(array->cLocks, 0u);
  // Destroying a locked array fails, so S_OK confirms the unlock. The release() hands over
  // ownership, which keeps the wrapper from destroying the array a second time.
  EXPECT_EQ(SafeArrayDestroy(array.release()), S_OK);
}

TEST_F(UtilitiesTest, ElementOfAnotherKindIsNoConnectedDisplay) {
  OwnedSafeArray array(SafeArrayCreateVector(VT_DISPATCH, 0, 1));
  auto other = Create<IDisplay>(ClassIdOf("Display"));
  LONG first = 0;
  ASSERT_EQ(SafeArrayPutElement(array.get(), &first, static_cast<IDispatch*>(other.Get())), S_OK);
  ComPtr<IConnectedDisplays> entry;
  // The slot holds a valid IDispatch, but a Display object does not offer IConnectedDisplays.
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(0, array.get(), entry.Put()), E_NOINTERFACE);
  EXPECT_EQ(array->cLocks, 0u);
}

TEST_F(UtilitiesTest, NullArrayIsRefusedWithoutACount) {
  ULONG count = 42;
  EXPECT_EQ(utilities_->GetCount(nullptr, &count), E_INVALIDARG);
  EXPECT_EQ(count, 42u);
  ComPtr<IConnectedDisplays> entry;
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(0, nullptr, entry.Put()), E_INVALIDARG);
}

TEST_F(UtilitiesTest, TwoDimensionsCountTheLastAndIndexWithinTheData) {
  // Last dimension of 4, other dimension empty: the data holds nothing.
  const SAFEARRAYBOUND empty_other[] = {{0, 0}, {4, 0}};
  OwnedSafeArray array(SafeArrayCreate(VT_DISPATCH, 2, empty_other));
  ASSERT_TRUE(array);
  ULONG count = 0;
  ASSERT_EQ(utilities_->GetCount(array.get(), &count), S_OK);
  EXPECT_EQ(count, 4u);
  ComPtr<IConnectedDisplays> entry;
  // Index 1 is below the reported count of 4, but the array holds 0 * 4 = 0 elements. The bound
  // must come from the whole data, or the read would run past it.
  EXPECT_EQ(utilities_->GetElementFromSafeArrayAt(1, array.get(), entry.Put()), E_FAIL);
}

TEST_F(UtilitiesTest, CountIsReachableByNameWithAScriptsArray) {
  SAFEARRAY* displays = nullptr;
  accessor_->connected_ids = {0x1000, 0x2000};
  auto display = Create<IDisplay>(ClassIdOf("Display"));
  ASSERT_EQ(display->GetConnectedDisplays(&displays), S_OK);
  Variant argument;
  argument->vt = VT_ARRAY | VT_DISPATCH;
  argument->parray = displays;  // owned by the variant from here
  std::u16string name = u"GetCount";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = 0;
  ASSERT_EQ(utilities_->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid), S_OK);
  DISPPARAMS params;
  params.rgvarg = argument.Get();
  params.cArgs = 1;
  Variant result;
  // One argument is enough: the count that GetCount writes through its last parameter comes back
  // in the result variant.
  ASSERT_EQ(utilities_->Invoke(dispid, GUID_NULL, 0, DISPATCH_METHOD, &params, result.Get(),
                               nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result->vt, VT_UI4);
  EXPECT_EQ(result->ulVal, 2u);
}

}  // namespace
}  // namespace ovra::testing
