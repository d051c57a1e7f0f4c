// Display.RestoreDefault: one display active in its native mode, with the
// default desktop color. It drives the configuration and color objects
// through their public members, as a script would, on objects made fresh for
// each call; their failures stay in those objects' Error masks.
#include <array>
#include <initializer_list>
#include <string_view>

#include "api/display_configuration.h"
#include "com/variant.h"
#include "display/display.h"

namespace ovra {
namespace {

// A late-bound member call on an object of the server's classes.
class LateBound {
 public:
  explicit LateBound(IDispatch* object) : object_(object) {}

  HRESULT Read(std::string_view name, Variant* value) const {
    return Invoke(name, DISPATCH_PROPERTYGET, nullptr, value);
  }
  HRESULT Write(std::string_view name, Variant value) const {
    return Invoke(name, DISPATCH_PROPERTYPUT, &value, nullptr);
  }
  HRESULT Call(std::string_view name, ULONG display_id) const {
    Variant argument = Variant::FromULong(display_id);
    return Invoke(name, DISPATCH_METHOD, &argument, nullptr);
  }
  // Reads an object property as a LateBound of its own.
  HRESULT Child(std::string_view name, ComPtr<IDispatch>* child) const {
    Variant value;
    OVRA_TRY(Read(name, &value));
    if (value->vt != VT_DISPATCH || !value->pdispVal) return E_NOINTERFACE;
    *child = ComPtr<IDispatch>(value->pdispVal);
    return S_OK;
  }

 private:
  HRESULT Invoke(std::string_view name, WORD flags, Variant* argument, Variant* result) const {
    std::u16string wide(name.begin(), name.end());
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = DISPID_UNKNOWN;
    OVRA_TRY(object_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid));
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    if (argument) {
      params.rgvarg = argument->Get();
      params.cArgs = 1;
      if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put_id;
        params.cNamedArgs = 1;
      }
    }
    Variant ignored;
    return object_->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                           result ? result->Get() : ignored.Get(), nullptr, nullptr);
  }

  IDispatch* object_;
};

// The first display of `type` in list order, or 0.
ULONG FirstOfType(SAFEARRAY* list, OVRA_DISPLAYTYPE wanted) {
  const ULONG count = SafeArrayElementCount(list);
  for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
    IDispatch* element = nullptr;
    if (FAILED(SafeArrayGetElement(list, &i, &element)) || !element) continue;
    ComPtr<IDispatch> owned = ComPtr<IDispatch>::Attach(element);
    ComPtr<IConnectedDisplays> entry;
    if (FAILED(owned->QueryInterface(IConnectedDisplays::kIid, entry.PutVoid()))) continue;
    OVRA_DISPLAYTYPE type = INVALID_TYPE;
    ULONG id = 0;
    if (SUCCEEDED(entry->get_DisplayType(&type)) && type == wanted &&
        SUCCEEDED(entry->get_DisplayID(&id))) {
      return id;
    }
  }
  return 0;
}

// Embedded DisplayPort first, then DisplayPort, HDMI and analogue; other kinds
// are never chosen.
ULONG ChooseDisplay(SAFEARRAY* list) {
  if (!list) return 0;
  for (OVRA_DISPLAYTYPE type : {OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT, OVRA_DISPLAYTYPE_DISPLAYPORT,
                                OVRA_DISPLAYTYPE_HDMI, OVRA_DISPLAYTYPE_CRT}) {
    if (ULONG id = FirstOfType(list, type)) return id;
  }
  return 0;
}

// The display alone on the desktop, at its native mode when the driver tells it.
void ApplySingleDisplay(ULONG display_id) {
  ComPtr<IDisplayConfigDetails> details;
  if (FAILED(CreateChildObject(ClassIdOf("DisplayConfigDetails"), &details))) return;
  details->put_DisplayID(display_id);
  details->put_Rotation(Landscape);
  ComPtr<IDIAccessor> accessor;
  ConnectorInfoRecord connector{};
  connector.display_id = display_id;
  if (SUCCEEDED(AcquireDIAccessor(&accessor)) &&
      SUCCEEDED(accessor->GetDisplayConnectorInfo(&connector))) {
    ComPtr<IDisplayBasicModeDetails> mode;
    if (SUCCEEDED(CreateChildObject(ClassIdOf("DisplayBasicModeDetails"), &mode))) {
      mode->put_ResolutionSourceX(connector.preferred_width.Get());
      mode->put_ResolutionSourceY(connector.preferred_height.Get());
      mode->put_RefreshRate(connector.preferred_refresh_rate.Get());
      mode->put_IsInterlaced(connector.preferred_interlaced == 1 ? VARIANT_TRUE : VARIANT_FALSE);
      details->put_Mode(mode.Get());
    }
  }
  details->put_Scaling(Maintain_Display_Scaling);

  ComPtr<IDisplayConfiguration> configuration;
  if (FAILED(CreateChildObject(ClassIdOf("DisplayConfiguration"), &configuration))) return;
  configuration->put_PrimaryDisplayID(display_id);
  OwnedSafeArray displays(SafeArrayCreateVector(VT_DISPATCH, 0, 1));
  if (!displays) return;
  const LONG first = 0;
  if (FAILED(SafeArrayPutElement(displays.get(), &first, static_cast<IDispatch*>(details.Get()))))
    return;
  configuration->put_Displays(displays.get());
  configuration->Set();
}

// A fresh object of a color class; null while the class is not available.
ComPtr<IDispatch> CreateColorObject(const CLSID& clsid) {
  ComPtr<IDispatch> object;
  if (FAILED(CreateRunningObject(clsid, IDispatch::kIid, object.PutVoid()))) return {};
  return object;
}

// Get, one change, Set: the pattern of every color default.
template <class Change>
void ResetColorObject(const CLSID& clsid, ULONG display_id, Change change) {
  ComPtr<IDispatch> object = CreateColorObject(clsid);
  if (!object) return;
  const LateBound color(object.Get());
  color.Call("Get", display_id);
  change(color);
  color.Call("Set", display_id);
}

void CopyDefault(const LateBound& object, std::string_view to) {
  Variant value;
  if (SUCCEEDED(object.Read("Default", &value))) object.Write(to, value);
}

void RestoreColorDefaults(ULONG display_id) {
  ResetColorObject(ClassIdOf("ColorCurves"), display_id, [](const LateBound& curves) {
    for (std::string_view name : {"Brightness", "Contrast", "Gamma"}) {
      ComPtr<IDispatch> channel;
      if (FAILED(curves.Child(name, &channel))) continue;
      const LateBound values(channel.Get());
      for (std::string_view to : {"Red", "Green", "Blue"}) CopyDefault(values, to);
    }
  });
  for (const CLSID& clsid : {ClassIdOf("Saturation"), ClassIdOf("Hue")}) {
    ResetColorObject(clsid, display_id,
                     [](const LateBound& object) { CopyDefault(object, "Value"); });
  }
  ResetColorObject(ClassIdOf("WideGamut"), display_id, [](const LateBound& gamut) {
    gamut.Write("ExpansionLevel", Variant::FromLong(5));
  });
  for (const CLSID& clsid : {ClassIdOf("xvYCC"), ClassIdOf("YCbCr")}) {
    ResetColorObject(clsid, display_id, [](const LateBound& object) {
      object.Write("ENABLE", Variant::FromBool(false));
    });
  }
}

}  // namespace

HRESULT CDisplay::RestoreDefault() {
  SAFEARRAY* raw_list = nullptr;
  GetConnectedDisplays(&raw_list);
  OwnedSafeArray list(raw_list);
  const ULONG display_id = ChooseDisplay(list.get());
  if (display_id != 0) ApplySingleDisplay(display_id);
  // With no display chosen every color object only records an invalid display.
  RestoreColorDefaults(display_id);
  return S_OK;
}

}  // namespace ovra
