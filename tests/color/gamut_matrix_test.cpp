// Wide and narrow gamut, the HDMI output formats with their gamut boundary
// description, and the custom matrix: level encoding, matrix placement, the
// HDMI-only checks and the mends for oversized matrices and GBD lengths.
#include <gtest/gtest.h>

#include <vector>

#include "api/color_features.h"
#include "color/stored_color.h"
#include "color_fixture.h"
#include "com/owned_safearray.h"
#include "driver_abi/operations.h"

namespace ovra::testing {
namespace {

// A rows x columns VT_R4 array whose element (i, j) is 10 * i + j + base.
OwnedSafeArray Matrix(ULONG rows, ULONG columns, float base = 1) {
  const SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
  OwnedSafeArray array(SafeArrayCreate(VT_R4, 2, bounds));
  for (LONG i = 0; i < static_cast<LONG>(rows); ++i)
    for (LONG j = 0; j < static_cast<LONG>(columns); ++j) {
      const LONG indices[2] = {i, j};
      // Row and column can be read off the value: with base 1, (1, 0) is 11 and (0, 1) is 2, so a
      // transposed matrix shows up at once.
      const float value = static_cast<float>(10 * i + j) + base;
      SafeArrayPutElement(array.get(), indices, &value);
    }
  return array;
}

TEST_F(ColorTest, WideGamutLevelsAreSentAndStoredEncoded) {
  auto gamut = Create<IWideGamut>("WideGamut");
  struct Case {
    ULONG level;
    ULONG stored;
  };
  // Level 5 is stored as it is, while level 2 is stored as 0x80 | 2 = 0x82. The display ends up
  // with the plain level in both cases. Level 2 comes last because the read at the end of the test
  // expects it.
  for (const Case& c : {Case{5, 5}, Case{2, 0x82}}) {
    ASSERT_EQ(gamut->put_ExpansionLevel(c.level), S_OK);
    ASSERT_EQ(gamut->Set(kPanel), S_OK);
    EXPECT_EQ(ErrorOf(gamut.Get()), 0u) << c.level;
    EXPECT_EQ(StoredColor(kPanel).wide_gamut.Get(), c.stored) << c.level;
    EXPECT_EQ(DisplayState(kPanel).color.state.wide_gamut_level, c.level);
  }
  // Without a stored record before, the defaults fill the rest of it.
  const ColorCurvesRecord stored = StoredColor(kPanel);
  EXPECT_EQ(stored.contrast.red.Get(), 50);
  EXPECT_EQ(stored.gamma.blue.Get(), 100);

  // A new object can't remember the puts, so the level must come from outside it, and it reads 2
  // rather than the encoded 0x82.
  auto fresh = Create<IWideGamut>("WideGamut");
  ASSERT_EQ(fresh->Get(kPanel), S_OK);
  ULONG level = 0;
  fresh->get_ExpansionLevel(&level);
  EXPECT_EQ(level, 2u);
}

TEST_F(ColorTest, WideGamutLevelPutsOutsideOneToFiveAreRefused) {
  auto gamut = Create<IWideGamut>("WideGamut");
  // The nearest values on either side of the range 1 to 5.
  for (ULONG bad : {0u, 6u}) {
    ASSERT_EQ(gamut->put_ExpansionLevel(bad), S_OK);
    EXPECT_EQ(ErrorOf(gamut.Get()), ULONG{WIDE_GAMUT_INVALID_VALUE}) << bad;
  }
  ULONG level = 0;
  gamut->get_ExpansionLevel(&level);
  // Neither refused value is kept.
  EXPECT_EQ(level, 5u);
  ASSERT_EQ(gamut->put_ExpansionLevel(1), S_OK);
  gamut->get_ExpansionLevel(&level);
  EXPECT_EQ(level, 1u);
}

TEST_F(ColorTest, WideGamutMatrixGoesRowByRowAndOddShapesGoOutAsZeros) {
  struct Case {
    const char* name;
    OwnedSafeArray matrix;
    ULONG expected_error;
    float element_01;  // what reaches (0, 1)
  };
  // Nine elements, as many as a 3x3 matrix holds, so only the number of dimensions is wrong.
  OwnedSafeArray vector(SafeArrayCreateVector(VT_R4, 0, 9));
  Case cases[] = {
      {"3x3", Matrix(3, 3), 0, 2},
      {"one dimension", std::move(vector), WIDE_GAMUT_INVALID_VALUE, 0},
      {"4x4", Matrix(4, 4), WIDE_GAMUT_INVALID_VALUE, 0},
  };
  for (Case& c : cases) {
    auto gamut = Create<IWideGamut>("WideGamut");
    gamut->put_UseCustomMatrix(VARIANT_TRUE);
    ASSERT_EQ(gamut->put_CustomMatrix(c.matrix.get()), S_OK) << c.name;
    ASSERT_EQ(gamut->Set(kPanel), S_OK) << c.name;
    // Read only after Set, which still goes out for the odd shapes: the custom matrix flag reaches
    // the display along with the error.
    EXPECT_EQ(ErrorOf(gamut.Get()), c.expected_error) << c.name;
    const sim::ColorState state = DisplayState(kPanel).color.state;
    EXPECT_TRUE(state.wide_gamut_custom_matrix) << c.name;
    // Index 1 is (0, 1) when rows are laid out one after another. The 4x4 matrix also has 2 there,
    // and the panel still holds 2 from the 3x3 row, so a 0 shows that zeros were really written
    // and nothing was copied.
    EXPECT_EQ(state.wide_gamut_matrix[1], c.element_01) << c.name;
    if (c.expected_error == 0) {
      EXPECT_EQ(state.wide_gamut_matrix[3], 11.0f) << c.name;  // (1, 0)
    }
  }
}

TEST_F(ColorTest, NarrowGamutSwitchesWhereSupported) {
  auto gamut = Create<INarrowGamut>("NarrowGamut");
  ASSERT_EQ(gamut->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(gamut->Set(kPanel), S_OK);
  EXPECT_EQ(ErrorOf(gamut.Get()), 0u);
  // The switch arrives as VARIANT_TRUE, which is -1 and not 1.
  EXPECT_EQ(DisplayState(kPanel).color.state.narrow_gamut_enable, -1);
  auto fresh = Create<INarrowGamut>("NarrowGamut");
  ASSERT_EQ(fresh->Get(kPanel), S_OK);
  VARIANT_BOOL enable = VARIANT_FALSE;
  fresh->get_ENABLE(&enable);
  EXPECT_EQ(enable, VARIANT_TRUE);

  // The same object worked on the panel just before, so support is judged for the display of each
  // call.
  ASSERT_EQ(fresh->Get(kMonitor), S_OK);  // the monitor has none
  EXPECT_EQ(ErrorOf(fresh.Get()), ULONG{NARROW_GAMUT_NOT_SUPPORTED});
  ASSERT_EQ(fresh->Set(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(fresh.Get()), ULONG{NARROW_GAMUT_NOT_SUPPORTED});
}

TEST_F(ColorTest, OutputFormatsExistOnHdmiDisplaysOnly) {
  auto xvycc = Create<IxvYCC>("xvYCC");
  auto ycbcr = Create<IYCbCr>("YCbCr");
  driver_->journal().Clear();
  ASSERT_EQ(xvycc->Get(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(xvycc.Get()), ULONG{XVYCC_INVALID_DISPLAY_TYPE});
  ASSERT_EQ(ycbcr->Get(kMonitor), S_OK);
  EXPECT_EQ(ErrorOf(ycbcr.Get()), ULONG{YCBCR_INVALID_DISPLAY_TYPE});
  // The display type is checked before the driver is asked, so a display without HDMI causes no
  // read at all.
  EXPECT_TRUE(Calls(kYCbCrOperation, kit::CallKind::kRead).empty());

  // The TV offers xvYCC, not YCbCr.
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_EQ(xvycc->get_Supported(kTv, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  ASSERT_EQ(ycbcr->get_Supported(kTv, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  ASSERT_EQ(ycbcr->Get(kTv), S_OK);
  // The TV is HDMI and passes the type check, so the missing format gives a different error from
  // the monitor's.
  EXPECT_EQ(ErrorOf(ycbcr.Get()), ULONG{YCBCR_NOT_SUPPORTED});

  ASSERT_EQ(xvycc->Get(kTv), S_OK);
  EXPECT_EQ(ErrorOf(xvycc.Get()), 0u);
  ASSERT_EQ(xvycc->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(xvycc->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(xvycc.Get()), 0u);
  EXPECT_TRUE(DisplayState(kTv).color.state.output_format_enabled);
}

TEST_F(ColorTest, GbdDataRulesAndTheDriversLength) {
  auto xvycc = Create<IxvYCC>("xvYCC");
  ASSERT_EQ(xvycc->Get(kTv), S_OK);
  SAFEARRAY* data = nullptr;
  ASSERT_EQ(xvycc->get_HDMI_GBD_Data(&data), S_OK);
  // Each get hands out a new array that the caller must free. The raw pointer is used again
  // further down, so every array gets an owner of its own.
  OwnedSafeArray first(data);
  EXPECT_EQ(SafeArrayElementCount(data), 12u);  // the built-in TV's description
  ULONG max_size = 0;
  xvycc->get_HDMI_GBD_Data_MaxSize(&max_size);
  EXPECT_EQ(max_size, 28u);

  struct Case {
    ULONG bytes;
    ULONG expected_error;
  };
  // The order counts, as the puts build on each other: 28 bytes fill the whole record, 29 and 0
  // are refused with the same error, and the 3-byte put clears that error again.
  for (const Case& c : {Case{28, 0}, Case{29, XVYCC_HDMI_GBD_DATA_EXCEEDED_MAXSIZE},
                        Case{0, XVYCC_HDMI_GBD_DATA_EXCEEDED_MAXSIZE}, Case{3, 0}}) {
    OwnedSafeArray given(SafeArrayCreateVector(VT_UI1, 0, c.bytes));
    for (LONG i = 0; i < static_cast<LONG>(c.bytes); ++i) {
      // Byte i is 0xA0 + i in every put, up to 0xBC for the 29-byte array, so a byte's value tells
      // its position.
      const BYTE value = static_cast<BYTE>(0xA0 + i);
      SafeArrayPutElement(given.get(), &i, &value);
    }
    ASSERT_EQ(xvycc->put_HDMI_GBD_Data(given.get()), S_OK);
    EXPECT_EQ(ErrorOf(xvycc.Get()), c.expected_error) << c.bytes;
  }
  // The length word stays the driver's: 12 bytes go back, starting with the put's.
  ASSERT_EQ(xvycc->Set(kTv), S_OK);
  const sim::ColorState state = DisplayState(kTv).color.state;
  // The length dates from the Get at the start of the test. Neither the 28-byte put nor the 3-byte
  // one changed it.
  ASSERT_EQ(state.gbd_data.size(), 12u);
  EXPECT_EQ(state.gbd_data[0], 0xA0);
  EXPECT_EQ(state.gbd_data[3], 0xA0 + 3);  // from the 28-byte put; the 3-byte put changed 0..2 only
  EXPECT_EQ(state.gbd_header, 0x81u);

  // A driver that reports more than the record holds: the 28 bytes come back.
  driver_->ChangeMachine([](sim::Machine& machine) {
    // 40 bytes are more than the 28 the record has room for, so the array handed out must stop at
    // the record's size and not follow the reported length.
    machine.FindDisplay(kTv)->color.state.gbd_data.assign(40, 0x11);
  });
  ASSERT_EQ(xvycc->Get(kTv), S_OK);
  ASSERT_EQ(xvycc->get_HDMI_GBD_Data(&data), S_OK);
  OwnedSafeArray longest(data);
  EXPECT_EQ(SafeArrayElementCount(data), 28u);
}

TEST_F(ColorTest, CustomMatricesGoColumnByColumnAtTheirOffsets) {
  auto matrix = Create<ICustomMatrix>("CustomMatrix");
  auto m601 = Matrix(3, 3, 1);
  // Base 100 gives values from 100 to 122, clear of the 1 to 23 of the other matrix, so a mix-up
  // of the two would be noticed.
  auto m709 = Matrix(3, 3, 100);
  ASSERT_EQ(matrix->put_Matrix601(m601.get()), S_OK);
  ASSERT_EQ(matrix->put_Matrix709(m709.get()), S_OK);
  ASSERT_EQ(matrix->put_ENABLE(VARIANT_TRUE), S_OK);
  ASSERT_EQ(matrix->put_Target(OverlayOnly), S_OK);
  ASSERT_EQ(matrix->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(matrix.Get()), 0u);
  const sim::ColorState state = DisplayState(kTv).color.state;
  // (i, j) at 4i + 12j: (1, 0) is the second float, (0, 1) the fourth.
  EXPECT_EQ(state.matrix601[1], 11.0f);
  EXPECT_EQ(state.matrix601[3], 2.0f);
  // (2, 2) lies at 4 * 2 + 12 * 2 = 32 bytes, which is float 8, and its value is 20 + 2 + 1 = 23.
  EXPECT_EQ(state.matrix601[8], 23.0f);
  EXPECT_EQ(state.matrix709[1], 110.0f);
  EXPECT_EQ(state.matrix709[3], 101.0f);
  EXPECT_EQ(state.matrix_enable, -1);
  // OverlayOnly reaches the driver as 1.
  EXPECT_EQ(state.matrix_target, 1u);

  // Get reads the switch but hands out zero matrices.
  ASSERT_EQ(matrix->Get(kTv), S_OK);
  SAFEARRAY* read = nullptr;
  ASSERT_EQ(matrix->get_Matrix601(&read), S_OK);
  OwnedSafeArray zero(read);
  ASSERT_EQ(SafeArrayGetDim(read), 2u);
  const LONG indices[2] = {1, 0};
  // Starts at a value that is not expected, so a failed element read can't pass for a zero. This
  // element was 11 in the matrix put above.
  float value = -1;
  SafeArrayGetElement(read, indices, &value);
  EXPECT_EQ(value, 0.0f);
}

TEST_F(ColorTest, AMatrixLargerThanTheRecordIsRefused) {
  auto matrix = Create<ICustomMatrix>("CustomMatrix");
  // One row more than the 3x3 record holds. The put returns S_OK, and Set then gives up before
  // anything is written.
  auto big = Matrix(4, 3);
  ASSERT_EQ(matrix->put_Matrix709(big.get()), S_OK);
  driver_->journal().Clear();
  ASSERT_EQ(matrix->Set(kTv), S_OK);
  EXPECT_EQ(ErrorOf(matrix.Get()), ULONG{CUSTOM_MATRIX_SET_FAILED});
  EXPECT_TRUE(Calls(kColorSettingsOperation, kit::CallKind::kWrite).empty());
}

TEST_F(ColorTest, CustomMatrixSupportComesFromTheDriver) {
  driver_->ChangeMachine([](sim::Machine& machine) {
    machine.FindDisplay(kMonitor)->color.capabilities.custom_matrix = false;
  });
  auto matrix = Create<ICustomMatrix>("CustomMatrix");
  // Starts as true, so the test passes only if the call really writes false.
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_EQ(matrix->Supported(kMonitor, &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  ASSERT_EQ(matrix->Get(kMonitor), S_OK);
  // An unsupported custom matrix sets two bits on Get, where the narrow gamut sets only its
  // unsupported bit.
  EXPECT_EQ(ErrorOf(matrix.Get()), ULONG{CUSTOM_MATRIX_NOT_SUPPORTED | CUSTOM_MATRIX_GET_FAILED});
}

}  // namespace
}  // namespace ovra::testing
