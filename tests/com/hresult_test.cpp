/*
 * Checks that result codes print as eight hex digits, followed by a name when one is known, and
 * that Win32 error codes convert to HRESULTs.
 */
#include "com/hresult.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(HResultTest, FormatsKnownAndUnknownCodes) {
  struct Row {
    HRESULT code;
    const char* text;
  } rows[] = {
      {E_POINTER, "0x80004003 E_POINTER"},
      {S_OK, "0x00000000 S_OK"},
      {DISP_E_MEMBERNOTFOUND, "0x80020003 DISP_E_MEMBERNOTFOUND"},
      {STRSAFE_E_INSUFFICIENT_BUFFER, "0x8007007A STRSAFE_E_INSUFFICIENT_BUFFER"},
      {MakeHResult(0x80001234), "0x80001234"},
  };
  for (const auto& row : rows) EXPECT_EQ(FormatHResult(row.code), row.text);
}

TEST(HResultTest, FromWin32MapsIntoFacility7) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  // Success has to stay S_OK and not pick up the failure and facility bits.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
}

}  // namespace
}  // namespace ovra
