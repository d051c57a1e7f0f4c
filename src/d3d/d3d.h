// CD3D, the 3D root, and CApplicationOptimalMode, the driver-wide application
// optimal mode, read and applied through the shared 3D Settings Component.
#pragma once

#include "api/d3d.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

class CApplicationOptimalMode
    : public ComObject<CApplicationOptimalMode, DispatchImpl<IApplicationOptimalMode>> {
 public:
  // Destroying any of these objects releases the shared component.
  ~CApplicationOptimalMode() override;

  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_ENABLE(D3D_AIL_SETTINGS* enable) override { return HandOut(enable_, enable); }
  HRESULT put_ENABLE(D3D_AIL_SETTINGS enable) override {
    enable_ = enable;
    return S_OK;
  }
  HRESULT get_Default(D3D_AIL_SETTINGS* enable_default) override {
    return HandOut(default_, enable_default);
  }
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }
  HRESULT get_Supported(VARIANT_BOOL* supported) override;

 private:
  D3D_AIL_SETTINGS enable_ = D3D_AIL_ENABLE;
  D3D_AIL_SETTINGS default_ = D3D_AIL_ENABLE;
  ErrorMask<IApplicationOptimalMode::Codes> error_;
};

class CD3D : public ComObject<CD3D, DispatchImpl<ID3D>> {
 public:
  HRESULT Get() override;
  HRESULT Set() override;
  HRESULT get_ApplicationOptimalMode(IApplicationOptimalMode** mode) override {
    return mode_.Get(mode);
  }
  HRESULT put_ApplicationOptimalMode(IApplicationOptimalMode* mode) override {
    return mode_.Put(mode);
  }
  HRESULT get_Error(ULONG* error) override;

 private:
  ChildSlot<IApplicationOptimalMode> mode_{ClassIdOf("ApplicationOptimalMode")};
  // D3D_SET_FAILED once a Set found no child to pass to, or the child's Set failed.
  ErrorMask<ID3D::Codes> set_failure_;
};

}  // namespace ovra
