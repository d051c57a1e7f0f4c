// CxvYCC and CYCbCr: the output color format switches of an HDMI display, one
// implementation over a row; xvYCC also carries the gamut boundary description.
#pragma once

#include "api/color_features.h"
#include "com/object.h"
#include "driver_abi/output_format.h"
#include "feature/feature_object.h"

namespace ovra {

struct XvYCCFormat {
  using Interface = IxvYCC;
  static constexpr ULONG kFormat = kOutputFormatXvYCC;
  static constexpr bool kCarriesGbd = true;
};
struct YCbCrFormat {
  using Interface = IYCbCr;
  static constexpr ULONG kFormat = kOutputFormatYCbCr;
  static constexpr bool kCarriesGbd = false;
};

template <class Row>
class COutputFormat final
    : public ComObject<COutputFormat<Row>, DispatchImpl<typename Row::Interface>> {
 public:
  using Codes = typename Row::Interface::Codes;

  HRESULT Get(ULONG display_id) override;
  HRESULT Set(ULONG display_id) override;
  HRESULT get_ENABLE(VARIANT_BOOL* enable) override { return HandOut(enable_, enable); }
  HRESULT put_ENABLE(VARIANT_BOOL enable) override {
    enable_ = enable;
    return S_OK;
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(ULONG display_id, VARIANT_BOOL* supported) override;

  // xvYCC only: these implement IxvYCC's members (they have no counterpart in IYCbCr).
  HRESULT get_HDMI_GBD_Data(SAFEARRAY** data) requires Row::kCarriesGbd;
  HRESULT put_HDMI_GBD_Data(SAFEARRAY* data) requires Row::kCarriesGbd;
  HRESULT get_HDMI_GBD_Data_MaxSize(ULONG* max_size) requires Row::kCarriesGbd {
    return HandOut<ULONG>(kGbdDataCapacity, max_size);
  }

 private:
  // The codes share their values across the two.
  static constexpr Codes kNotSupported = static_cast<Codes>(1);
  static constexpr Codes kInvalidDisplayId = static_cast<Codes>(2);
  static constexpr Codes kInvalidDisplayType = static_cast<Codes>(4);
  static constexpr Codes kGetFailed = static_cast<Codes>(8);
  static constexpr Codes kSetFailed = static_cast<Codes>(16);

  // The display must be connected and HDMI; false with the bit set otherwise.
  bool CheckDisplay(ULONG display_id);
  // The common start of Get and Set: the display checks and the record read,
  // which must offer this object's format. False with the bits set otherwise
  // (`failed` for a failed read).
  bool ReadOwnFormat(IDIAccessor* accessor, ULONG display_id, Codes failed,
                     OutputFormatRecord* record);

  ErrorMask<Codes> error_;
  VARIANT_BOOL enable_ = VARIANT_FALSE;
  VARIANT_BOOL supported_ = VARIANT_FALSE;
  GbdBlock gbd_{};
};

using CxvYCC = COutputFormat<XvYCCFormat>;
using CYCbCr = COutputFormat<YCbCrFormat>;

}  // namespace ovra
