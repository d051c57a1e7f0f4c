// CDisplayConfiguration, CDisplayConfigDetails and CDisplayBasicModeDetails:
// the desktop topology of all displays, one display's entry and a mode.
#pragma once

#include "api/display_configuration.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

// These classes are property holders through which callers describe a desktop layout: getters hand
// out stored fields and setters replace them, and the one-line setters check no ranges. They nest,
// with a configuration owning an array of displays and each display entry keeping its mode object
// in a child slot. The mode list reads a configuration through these getters and copies the values
// into driver records. A value that the driver would refuse can therefore sit here unnoticed until
// such a call is made.
class CDisplayBasicModeDetails
    : public ComObject<CDisplayBasicModeDetails, DispatchImpl<IDisplayBasicModeDetails>> {
 public:
  HRESULT get_ResolutionSourceX(ULONG* value) override { return HandOut(width_, value); }
  HRESULT put_ResolutionSourceX(ULONG value) override { return Keep(width_, value); }
  HRESULT get_ResolutionSourceY(ULONG* value) override { return HandOut(height_, value); }
  HRESULT put_ResolutionSourceY(ULONG value) override { return Keep(height_, value); }
  HRESULT get_ColorBPP(MODE_BPP* value) override { return HandOut(bpp_, value); }
  HRESULT put_ColorBPP(MODE_BPP value) override { return Keep(bpp_, value); }
  HRESULT get_RefreshRate(ULONG* value) override { return HandOut(refresh_rate_, value); }
  HRESULT put_RefreshRate(ULONG value) override { return Keep(refresh_rate_, value); }
  HRESULT get_IsInterlaced(VARIANT_BOOL* value) override { return HandOut(interlaced_, value); }
  HRESULT put_IsInterlaced(VARIANT_BOOL value) override;

 private:
  ULONG width_ = 0;
  ULONG height_ = 0;
  // A new mode object already reports 32 bits per pixel, while its size and refresh rate stay zero
  // until somebody sets them.
  MODE_BPP bpp_ = BPP_32_BIT;
  ULONG refresh_rate_ = 0;
  VARIANT_BOOL interlaced_ = VARIANT_FALSE;
};

class CDisplayConfigDetails
    : public ComObject<CDisplayConfigDetails, DispatchImpl<IDisplayConfigDetails>> {
 public:
  HRESULT get_SourceID(ULONG* value) override { return HandOut(source_id_, value); }
  HRESULT put_SourceID(ULONG value) override { return Keep(source_id_, value); }
  HRESULT get_DisplayID(ULONG* value) override { return HandOut(display_id_, value); }
  HRESULT put_DisplayID(ULONG value) override { return Keep(display_id_, value); }
  // Positions are signed, unlike the sizes, so a display can be placed left of or above the origin
  // with negative coordinates.
  HRESULT get_PositionX(LONG* value) override { return HandOut(position_x_, value); }
  HRESULT put_PositionX(LONG value) override { return Keep(position_x_, value); }
  HRESULT get_PositionY(LONG* value) override { return HandOut(position_y_, value); }
  HRESULT put_PositionY(LONG value) override { return Keep(position_y_, value); }
  // Reading goes through the slot's Get, which, unlike ExistingMode, can create the mode object
  // when the slot is empty. A plain read may therefore change mode_.
  HRESULT get_Mode(IDisplayBasicModeDetails** mode) override { return mode_.Get(mode); }
  HRESULT put_Mode(IDisplayBasicModeDetails* mode) override { return mode_.Put(mode); }
  HRESULT get_Rotation(MODE_ROTATION* value) override { return HandOut(rotation_, value); }
  HRESULT put_Rotation(MODE_ROTATION value) override { return Keep(rotation_, value); }
  HRESULT get_Scaling(MODE_SCALING* value) override { return HandOut(scaling_, value); }
  HRESULT put_Scaling(MODE_SCALING value) override { return Keep(scaling_, value); }
  HRESULT get_CustomScalingX(ULONG* value) override { return HandOut(custom_x_, value); }
  HRESULT put_CustomScalingX(ULONG value) override { return Keep(custom_x_, value); }
  HRESULT get_CustomScalingY(ULONG* value) override { return HandOut(custom_y_, value); }
  HRESULT put_CustomScalingY(ULONG value) override { return Keep(custom_y_, value); }

  // The mode without creating one; null when the reference is empty.
  IDisplayBasicModeDetails* ExistingMode() const { return mode_.Existing(); }

 private:
  ULONG source_id_ = 0;
  ULONG display_id_ = 0;
  LONG position_x_ = 0;
  LONG position_y_ = 0;
  ChildSlot<IDisplayBasicModeDetails> mode_{ClassIdOf("DisplayBasicModeDetails")};
  MODE_ROTATION rotation_ = Landscape;
  MODE_SCALING scaling_ = Maintain_Display_Scaling;
  // The custom scaling values are held independently of scaling_: setting one neither checks nor
  // changes the other.
  ULONG custom_x_ = 0;
  ULONG custom_y_ = 0;
};

class CDisplayConfiguration
    : public ComObject<CDisplayConfiguration, DispatchImpl<IDisplayConfiguration>> {
 public:
  // The mode list wraps the array it gets from here in an OwnedSafeArray and destroys it after
  // use. An array that this object still held would be destroyed under it.
  HRESULT get_Displays(SAFEARRAY** displays) override;
  HRESULT put_Displays(SAFEARRAY* displays) override;
  HRESULT get_PrimaryDisplayID(ULONG* display_id) override { return HandOut(primary_, display_id); }
  // The id is stored as given and is not looked up in displays_, so the primary display can be set
  // before or after the array.
  HRESULT put_PrimaryDisplayID(ULONG display_id) override { return Keep(primary_, display_id); }
  HRESULT get_SupportedConfigList(SAFEARRAY** list) override;
  HRESULT Get() override;
  HRESULT Set() override;
  // Hands out none (and S_OK) when the collage object cannot be created.
  HRESULT get_Collage(ICollageDetails** collage) override;
  // This fills the slot only. Whether the layout counts as a collage is the separate flag
  // is_collage_, with its own accessors.
  HRESULT put_Collage(ICollageDetails* collage) override { return collage_.Put(collage); }
  HRESULT get_IsCollage(VARIANT_BOOL* is_collage) override;
  HRESULT put_IsCollage(VARIANT_BOOL is_collage) override;
  HRESULT get_Error(ULONG* error) override { return error_.Report(error); }

 private:
  ErrorMask<DISPLAY_CONFIG_ERROR_CODES> error_;
  OwnedSafeArray displays_;
  ULONG primary_ = 0;
  ChildSlot<ICollageDetails> collage_{ClassIdOf("CollageDetails")};
  // Held as a C++ bool, while the interface uses VARIANT_BOOL, whose true value is -1, so the
  // value needs converting in both directions.
  bool is_collage_ = false;
};

}  // namespace ovra
