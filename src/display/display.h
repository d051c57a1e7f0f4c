// CDisplay: the display container — connected displays, EDID blocks, monitor
// power, and the display feature objects as children.
#pragma once

#include "api/display.h"
#include "api/display_post_processing.h"
#include "com/object.h"
#include "feature/feature_object.h"

namespace ovra {

// Child properties pass straight to their ChildSlot, while the display's own operations acquire a
// driver accessor for each call and keep nothing of the reply. What links the two is error_: the
// operations record their failures there, and get_Error adds the state of the children.
class CDisplay : public ComObject<CDisplay, DispatchImpl<IDisplay>> {
 public:
  HRESULT get_Color(IDisplayColor** color) override { return color_.Get(color); }
  HRESULT put_Color(IDisplayColor* color) override { return color_.Put(color); }
  HRESULT GetConnectedDisplays(SAFEARRAY** displays) override;
  // ORs the bit of every existing child whose Error is non-zero; never clears.
  HRESULT get_Error(ULONG* error) override;
  HRESULT get_Configuration(IDisplayConfiguration** configuration) override {
    return configuration_.Get(configuration);
  }
  HRESULT put_Configuration(IDisplayConfiguration* configuration) override {
    return configuration_.Put(configuration);
  }
  // On success the caller owns the returned array; on failure the output is null, provided the
  // pointer itself was valid.
  HRESULT GetEDID(ULONG display_id, ULONG block_number, SAFEARRAY** edid) override;
  HRESULT get_Audio(IDisplayAudio** audio) override { return audio_.Get(audio); }
  HRESULT put_Audio(IDisplayAudio* audio) override { return audio_.Put(audio); }
  HRESULT get_Stereoscopic3D(IS3D** s3d) override { return s3d_.Get(s3d); }
  HRESULT put_Stereoscopic3D(IS3D* s3d) override { return s3d_.Put(s3d); }
  HRESULT get_HDMIFeatures(IHDMIFeatures** hdmi_features) override {
    return hdmi_features_.Get(hdmi_features);
  }
  HRESULT put_HDMIFeatures(IHDMIFeatures* hdmi_features) override {
    return hdmi_features_.Put(hdmi_features);
  }
  // Unlike the other children, the mode list has no put method here, so a client cannot replace
  // it.
  HRESULT get_ModeList(IDisplayModeList** mode_list) override { return mode_list_.Get(mode_list); }
  HRESULT get_DataChannel(IDataChannel** data_channel) override {
    return data_channel_.Get(data_channel);
  }
  HRESULT put_DataChannel(IDataChannel* data_channel) override {
    return data_channel_.Put(data_channel);
  }
  // In restore_default.cpp.
  HRESULT RestoreDefault() override;
  // The state is written only on success, so a caller should initialise its variable before the
  // call.
  HRESULT GetMonitorPowerState(ULONG display_id, MONITOR_POWER_STATE* state) override;
  // Accepts only MONITOR_OFF and MONITOR_ON. A change the driver fails still returns S_OK, so
  // check Error afterwards.
  HRESULT SetMonitorPowerState(ULONG display_id, MONITOR_POWER_STATE power_state) override;
  HRESULT get_VirtualDisplay(IVirtualDisplay** virtual_display) override {
    return virtual_display_.Get(virtual_display);
  }
  HRESULT put_VirtualDisplay(IVirtualDisplay* virtual_display) override {
    return virtual_display_.Put(virtual_display);
  }

  // The post-processing child has no property on IDisplay; the server reaches
  // it through these class operations. Its Error counts once the slot is filled.
  HRESULT GetDisplayPostProcessing(IDisplayPostProcessing** post_processing) {
    return post_processing_.Get(post_processing);
  }
  HRESULT PutDisplayPostProcessing(IDisplayPostProcessing* post_processing) {
    return post_processing_.Put(post_processing);
  }

 private:
  // Holds the display's own failures and the folded bits of the children. GetConnectedDisplays and
  // GetEDID clear their own bits on entry; the power methods only add bits.
  ErrorMask<IDisplay::Codes> error_;
  // Each slot is tied to its class by the name given to ClassIdOf. For the classes created in this
  // folder, such as "S3D" or "DataChannel", it is the same name as in the DisplayClassCreators
  // table, so a rename must be made in both places.
  ChildSlot<IDisplayColor> color_{ClassIdOf("DisplayColor")};
  ChildSlot<IDisplayConfiguration> configuration_{ClassIdOf("DisplayConfiguration")};
  ChildSlot<IDisplayAudio> audio_{ClassIdOf("DisplayAudio")};
  ChildSlot<IS3D> s3d_{ClassIdOf("S3D")};
  // Folded into Error like the other children, so a client can see the bit of an object that it
  // cannot reach through IDisplay.
  ChildSlot<IDisplayPostProcessing> post_processing_{ClassIdOf("DisplayPostProcessing")};
  ChildSlot<IHDMIFeatures> hdmi_features_{ClassIdOf("HDMIFeatures")};
  ChildSlot<IDisplayModeList> mode_list_{ClassIdOf("DisplayModeList")};
  ChildSlot<IDataChannel> data_channel_{ClassIdOf("DataChannel")};
  ChildSlot<IVirtualDisplay> virtual_display_{ClassIdOf("VirtualDisplay")};
};

}  // namespace ovra
