// The creators of the root, display, information and utilities classes.
#include "display/display_classes.h"

#include "display/connected_displays.h"
#include "display/display.h"
#include "display/information.h"
#include "display/utilities.h"
#include "display/zendor.h"

namespace ovra {

HRESULT CreateZendor(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CZendor>(outer, iid, out);
}
HRESULT CreateDisplay(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CDisplay>(outer, iid, out);
}
HRESULT CreateConnectedDisplays(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CConnectedDisplays>(outer, iid, out);
}
HRESULT CreateInformation(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CInformation>(outer, iid, out);
}
HRESULT CreateGraphicsOutputProtocol(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CGraphicsOutputProtocol>(outer, iid, out);
}
HRESULT CreateVideoBIOS(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CVideoBIOS>(outer, iid, out);
}
HRESULT CreateSwitchableGraphics(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<CSwitchableGraphics>(outer, iid, out);
}
HRESULT CreateOvraUtilities(IUnknown* outer, REFIID iid, void** out) {
  return CreateComInstance<COvraUtilities>(outer, iid, out);
}

std::span<const ClassCreatorRow> DisplayClassCreators() {
  static constexpr ClassCreatorRow kCreators[] = {
      {"Zendor", &CreateZendor},
      {"Display", &CreateDisplay},
      {"ConnectedDisplays", &CreateConnectedDisplays},
      {"OvraUtilities", &CreateOvraUtilities},
      {"Information", &CreateInformation},
      {"GraphicsOutputProtocol", &CreateGraphicsOutputProtocol},
      {"VideoBIOS", &CreateVideoBIOS},
      {"SwitchableGraphics", &CreateSwitchableGraphics},
  };
  return kCreators;
}

}  // namespace ovra
