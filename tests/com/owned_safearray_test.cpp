// The array owner and data access log the release steps that fail, as the
// server's status log must show them.
#include "com/owned_safearray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/status_log.h"
#include "com/variant.h"

namespace ovra {
namespace {

class OwnedSafeArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStatusLogSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override { SetStatusLogSink(nullptr); }
  std::vector<std::string> lines_;
};

TEST_F(OwnedSafeArrayTest, AFailedDestroyIsLoggedWithItsCode) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_EQ(SafeArrayLock(array), S_OK);
  { OwnedSafeArray owner(array); }  // destroying a locked array fails
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "SafeArrayDestroy failed with error " +
                           std::to_string(static_cast<int>(DISP_E_ARRAYISLOCKED)) + "...");
  ASSERT_EQ(SafeArrayUnlock(array), S_OK);
  EXPECT_EQ(DestroyArrayLogged(array), S_OK);
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(OwnedSafeArrayTest, AFailedUnaccessIsLoggedAndASuccessfulOneIsNot) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI4, 0, 2);
  {
    ArrayDataAccess data(array);
    ASSERT_EQ(data.status(), S_OK);
    data.As<ULONG>()[1] = 7;
  }
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(UnaccessArrayLogged(array), E_UNEXPECTED);  // not accessed: nothing to unaccess
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "SafeArrayUnaccessData failed with error " +
                           std::to_string(static_cast<int>(E_UNEXPECTED)) + "...");
  LONG index = 1;
  ULONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(DestroyArrayLogged(array), S_OK);
}

}  // namespace
}  // namespace ovra
