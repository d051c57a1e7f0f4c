// A small client of the ovraSDK server, built against the installed SDK: it
// creates the root object in the server (started when it is not running),
// lists the connected displays through the compiled interfaces and prints the
// first display's EDID size.
//
//   c++ -o list_displays list_displays.cpp $(pkg-config --cflags --libs ovra)
//   ./list_displays
#include <cstdio>

#include "api/classes.h"
#include "api/connected_displays.h"
#include "api/display.h"
#include "api/type_library.h"
#include "api/zendor.h"
#include "com/bstr.h"
#include "com/class_registry.h"
#include "com/comptr.h"
#include "com/hresult.h"
#include "com/safearray.h"
#include "rpc/client.h"

using namespace ovra;

static int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "list_displays: %s: %s %s\n", what, FormatHResult(hr).c_str(),
               rpc::LastClientError().c_str());
  return 1;
}

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  OvraSdkTypeLibrary();  // records and enumerations cross the wire by the library
  rpc::InstallLocalServerActivation();

  ComPtr<IZendor> root;
  HRESULT hr = CoCreateInstance(FindClassInfo("Zendor")->clsid, nullptr, CLSCTX_LOCAL_SERVER,
                                IZendor::kIid, root.PutVoid());
  if (FAILED(hr)) return Fail("creating Zendor", hr);
  ComPtr<IDisplay> display;
  if (FAILED(hr = root->get_Display(display.Put()))) return Fail("Display", hr);

  SAFEARRAY* displays = nullptr;
  if (FAILED(hr = display->GetConnectedDisplays(&displays)) || displays == nullptr) {
    return Fail("GetConnectedDisplays", hr);
  }
  LONG lower = 0;
  LONG upper = -1;
  SafeArrayGetLBound(displays, 1, &lower);
  SafeArrayGetUBound(displays, 1, &upper);
  ULONG first_id = 0;
  for (LONG i = lower; i <= upper; ++i) {
    IDispatch* entry = nullptr;
    if (FAILED(SafeArrayGetElement(displays, &i, &entry)) || entry == nullptr) continue;
    ComPtr<IConnectedDisplays> connected;
    QueryInterfaceOf(entry, connected.Put());
    entry->Release();
    if (!connected) continue;
    ULONG id = 0;
    Bstr model;
    connected->get_DisplayID(&id);
    connected->get_DisplayModel(model.Put());
    if (i == lower) first_id = id;
    std::printf("0x%lx %s\n", static_cast<unsigned long>(id), model.Utf8().c_str());
  }
  SafeArrayDestroy(displays);

  SAFEARRAY* edid = nullptr;
  if (FAILED(hr = display->GetEDID(first_id, 0, &edid)) || edid == nullptr)
    return Fail("GetEDID", hr);
  std::printf("EDID of 0x%lx: %u bytes\n", static_cast<unsigned long>(first_id),
              static_cast<unsigned>(SafeArrayElementCount(edid)));
  SafeArrayDestroy(edid);

  root.Reset();
  display.Reset();
  rpc::UninstallLocalServerActivation();
  CoUninitialize();
  return 0;
}
