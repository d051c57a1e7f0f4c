// The creators of the root, display, information and utilities classes, and of
// the display's configuration, mode and link objects.
#include "display/display_classes.h"

#include "display/collage.h"
#include "display/connected_displays.h"
#include "display/data_channel.h"
#include "display/display.h"
#include "display/display_audio.h"
#include "display/display_configuration.h"
#include "display/display_mode_list.h"
#include "display/hdmi_features.h"
#include "display/information.h"
#include "display/mccs.h"
#include "display/s3d.h"
#include "display/utilities.h"
#include "display/virtual_display.h"
#include "display/zendor.h"

namespace ovra {

// Each row pairs a registered name with the CreateComInstance instantiation for one class. A new
// class needs its header included above, because the template must see the full type, and a row
// whose name matches the one passed to ClassIdOf: CDataChannel's slots, for example, use "Aux",
// "Bus" and "MCCS", which are all rows here.
std::span<const ClassCreatorRow> DisplayClassCreators() {
  // The table must stay static, since the returned span only points at it and would dangle if the
  // rows were an ordinary local array. Being constexpr, it needs no run-time initialisation and
  // can be used during start-up.
  static constexpr ClassCreatorRow kCreators[] = {
      {"Zendor", &CreateComInstance<CZendor>},
      {"Display", &CreateComInstance<CDisplay>},
      {"ConnectedDisplays", &CreateComInstance<CConnectedDisplays>},
      {"OvraUtilities", &CreateComInstance<COvraUtilities>},
      {"Information", &CreateComInstance<CInformation>},
      {"GraphicsOutputProtocol", &CreateComInstance<CGraphicsOutputProtocol>},
      {"VideoBIOS", &CreateComInstance<CVideoBIOS>},
      {"SwitchableGraphics", &CreateComInstance<CSwitchableGraphics>},
      // configuration, collage and modes
      {"DisplayConfiguration", &CreateComInstance<CDisplayConfiguration>},
      {"DisplayConfigDetails", &CreateComInstance<CDisplayConfigDetails>},
      {"DisplayBasicModeDetails", &CreateComInstance<CDisplayBasicModeDetails>},
      {"CollageDetails", &CreateComInstance<CCollageDetails>},
      {"CollageBezelDetails", &CreateComInstance<CCollageBezelDetails>},
      {"DisplayModeList", &CreateComInstance<CDisplayModeList>},
      {"DisplayModeDetails", &CreateComInstance<CDisplayModeDetails>},
      {"DisplayCustomMode", &CreateComInstance<CDisplayCustomMode>},
      {"DisplayCustomTiming", &CreateComInstance<CDisplayCustomTiming>},

      // audio, stereo 3D, HDMI, data channel and virtual display
      {"DisplayAudio", &CreateComInstance<CDisplayAudio>},
      {"S3D", &CreateComInstance<CS3D>},
      {"HDMIFeatures", &CreateComInstance<CHDMIFeatures>},
      {"DataChannel", &CreateComInstance<CDataChannel>},
      {"Aux", &CreateComInstance<CAux>},
      {"Bus", &CreateComInstance<CBus>},
      {"MCCS", &CreateComInstance<CMCCS>},
      {"VirtualDisplay", &CreateComInstance<CVirtualDisplay>},

  };
  // The span takes its length from the array type, so adding or removing a row needs no separate
  // count.
  return kCreators;
}

}  // namespace ovra
