// The creators of the root, display, information and utilities classes, and of
// the display's configuration, mode and link objects.
#include "display/display_classes.h"

#include "display/connected_displays.h"
#include "display/display.h"
#include "display/information.h"
#include "display/utilities.h"
#include "display/zendor.h"

namespace ovra {

std::span<const ClassCreatorRow> DisplayClassCreators() {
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

      // audio, stereo 3D, HDMI, data channel and virtual display

  };
  return kCreators;
}

}  // namespace ovra
