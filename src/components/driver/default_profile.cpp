// The built-in machine profile: a laptop with its panel active and primary, an
// HDMI TV (connected, not active) and a DisplayPort monitor extending the
// desktop, which answers DDC/CI with a capability string published by a real monitor.
#include "components/driver/machine_profile.h"

namespace ovra::sim {

// Hands out the built-in machine as a view into static storage, so it stays valid for the rest of
// the program and callers have nothing to free. The compiler sees only a string, so a JSON slip in
// it shows up at run time, when the text is parsed. Notes have to stay outside the literal: JSON
// has no comments, and whatever stands inside becomes part of the data.
std::string_view DefaultMachineProfileText() {
  // The json delimiter is needed because the capability string ends in a parenthesis and a quote,
  // which would close a plain raw string early. JSON has no hexadecimal numbers, so ids and
  // feature codes are strings. Parts of the text depend on each other: the desktop names displays
  // by their ids, and the monitor at left 1920 starts where the 1920 wide panel at left 0 ends.
  // The feature codes also occur in the vcp list and agree with it: code 0x60 has current 15,
  // listed there as 0F, and maximum 18, listed as 12.
  static constexpr char kText[] = R"json({
  "description": "Laptop: built-in panel, HDMI TV, DisplayPort monitor",
  "displays": [
    {
      "id": "0x00040100",
      "connector": "internal",
      "edid": {"manufacturer": "ZQP", "productCode": 5140, "serialNumber": 140001, "year": 2023, "week": 14,
               "widthCm": 31, "heightCm": 17, "name": "Slate14 Panel", "serial": "SP14A0012345"},
      "preferredMode": {"width": 1920, "height": 1080, "refreshRate": 60},
      "modes": [
        {"width": 1920, "height": 1080, "refreshRate": 60},
        {"width": 1920, "height": 1080, "refreshRate": 48},
        {"width": 1600, "height": 900, "refreshRate": 60},
        {"width": 1366, "height": 768, "refreshRate": 60},
        {"width": 1280, "height": 720, "refreshRate": 60},
        {"width": 1024, "height": 768, "refreshRate": 60},
        {"width": 800, "height": 600, "refreshRate": 60}
      ],
      "colorDepths": [32, 16],
      "rotations": ["landscape", "portrait", "landscapeFlipped", "portraitFlipped"],
      "scalings": ["maintainDisplay", "center", "fullScreen", "maintainAspectRatio", "custom"],
      "maxPixelClockKHz": 360000,
      "customModeCapacity": 8,
      "powerState": "on"
    },
    {
      "id": "0x00030200",
      "connector": "hdmi",
      "edid": {"manufacturer": "XVT", "productCode": 21845, "serialNumber": 5500123, "year": 2022, "week": 40,
               "widthCm": 121, "heightCm": 68, "name": "Lumen TV55", "serial": "LTV55X009912",
               "cta": true, "videoCodes": [97, 96, 95, 93, 16, 31, 32, 5, 20, 4, 19, 3, 18, 7]},
      "preferredMode": {"width": 3840, "height": 2160, "refreshRate": 60},
      "modes": [
        {"width": 3840, "height": 2160, "refreshRate": 60},
        {"width": 3840, "height": 2160, "refreshRate": 50},
        {"width": 3840, "height": 2160, "refreshRate": 30},
        {"width": 3840, "height": 2160, "refreshRate": 24},
        {"width": 1920, "height": 1080, "refreshRate": 60},
        {"width": 1920, "height": 1080, "refreshRate": 50},
        {"width": 1920, "height": 1080, "refreshRate": 24},
        {"width": 1920, "height": 1080, "refreshRate": 60, "interlaced": true},
        {"width": 1920, "height": 1080, "refreshRate": 50, "interlaced": true},
        {"width": 1280, "height": 720, "refreshRate": 60},
        {"width": 1280, "height": 720, "refreshRate": 50},
        {"width": 720, "height": 480, "refreshRate": 60},
        {"width": 720, "height": 576, "refreshRate": 50},
        {"width": 1440, "height": 480, "refreshRate": 60, "interlaced": true}
      ],
      "colorDepths": [32],
      "rotations": ["landscape"],
      "scalings": ["maintainDisplay", "center", "fullScreen", "maintainAspectRatio", "custom"],
      "maxPixelClockKHz": 600000,
      "customModeCapacity": 16,
      "powerState": "on",
      "color": {"outputFormat": "xvycc", "gbdHeader": "0x00000081", "gbd": "8001002a0f3c4b1e2d5a6978"}
    },
    {
      "id": "0x00030300",
      "connector": "displayport",
      "edid": {"manufacturer": "QMW", "productCode": 10043, "serialNumber": 270042, "year": 2021, "week": 7,
               "widthCm": 60, "heightCm": 34, "name": "Orbit 27Q", "serial": "OB27Q0000042"},
      "preferredMode": {"width": 2560, "height": 1440, "refreshRate": 60},
      "modes": [
        {"width": 2560, "height": 1440, "refreshRate": 60},
        {"width": 2560, "height": 1440, "refreshRate": 30},
        {"width": 1920, "height": 1080, "refreshRate": 60},
        {"width": 1920, "height": 1080, "refreshRate": 50},
        {"width": 1680, "height": 1050, "refreshRate": 60},
        {"width": 1280, "height": 1024, "refreshRate": 60},
        {"width": 1024, "height": 768, "refreshRate": 60},
        {"width": 800, "height": 600, "refreshRate": 60},
        {"width": 640, "height": 480, "refreshRate": 60}
      ],
      "colorDepths": [32, 16, 8],
      "rotations": ["landscape", "portrait", "landscapeFlipped", "portraitFlipped"],
      "scalings": ["maintainDisplay", "center", "fullScreen", "maintainAspectRatio", "custom"],
      "maxPixelClockKHz": 540000,
      "customModeCapacity": 16,
      "powerState": "on",
      "ddcMonitor": {
        "capabilities": "(prot(monitor)type(lcd)model(U3011)cmds(01 02 03 07 0C E3 F3)vcp(02 04 05 06 08 10 12 14(01 05 08 0B 0C) 16 18 1A 52 60(01 03 04 0C 0F 11 12) AC AE B2 B6 C6 C8 C9 D6(01 04 05) DC(00 02 03 04 05) DF FD)mccs_ver(2.1)mswhql(1))",
        "features": [
          {"code": "0x10", "maximum": 100, "current": 75},
          {"code": "0x12", "maximum": 100, "current": 50},
          {"code": "0x14", "maximum": 12, "current": 5},
          {"code": "0x16", "maximum": 100, "current": 50},
          {"code": "0x18", "maximum": 100, "current": 50},
          {"code": "0x1A", "maximum": 100, "current": 50},
          {"code": "0x60", "maximum": 18, "current": 15},
          {"code": "0xD6", "maximum": 5, "current": 1},
          {"code": "0xDF", "maximum": 0, "current": 0}
        ]
      },
      "color": {"narrowGamut": false}
    }
  ],
  "desktop": {
    "type": 8,
    "displays": [
      {"id": "0x00040100", "left": 0, "top": 0},
      {"id": "0x00030300", "left": 1920, "top": 0}
    ]
  },
  "adapter": {"vendorId": "0x7A5E", "deviceId": "0x4E21", "revisionId": 4},
  "platform": {"chipsetFamily": 41, "platformType": 2, "processorType": 5},
  "firmware": {"majorVersion": 11, "minorVersion": 0, "buildNumber": 1068, "gopActive": true},
  "switchableGraphics": {"switchInProgress": 0, "configurationType": 1, "discreteVendor": 1,
                         "muxlessScheme": 1, "display": 0, "render": 0},
  "power": {
    "dc": {"supportedFeatures": 1023, "enabledFeatures": 495,
           "displayPowerSavingLevel": 3, "displayPowerSavingMaxLevel": 5,
           "graphicsPStateLevel": 1, "graphicsPStateMaxLevel": 3,
           "refreshRateConditionA": 0, "refreshRateConditionB": 1,
           "refreshRates": [60, 48], "currentRefreshRate": 60, "powerPlan": 1},
    "ac": {"supportedFeatures": 1023, "enabledFeatures": 135,
           "displayPowerSavingLevel": 1, "displayPowerSavingMaxLevel": 5,
           "graphicsPStateLevel": 3, "graphicsPStateMaxLevel": 3,
           "refreshRateConditionA": 0, "refreshRateConditionB": 1,
           "refreshRates": [60, 48], "currentRefreshRate": 60, "powerPlan": 3}
  },
  "d3dSettings": {"supported": true, "enable": 0, "default": 0, "faults": []},
  "colorDefaults": {"brightness": 0, "contrast": 50, "gamma": 100},
  "collageEnabled": false,
  "video": {
    "imageStabilization": {"supported": false},
    "sharpness": {"mode": {"value": 2, "default": 2}, "value": {"value": 40, "default": 40}},
    "noiseReduction": {"mode": {"value": 2, "default": 2}, "reduction": {"value": 1, "default": 1}}
  },
  "driverSettings": [
    {"selector": 5, "name": "ConnectedStandbyPlatform", "value": 1},
    {"selector": 5, "name": "NumGammaBits", "value": 10},
    {"selector": 5, "name": "CollageModeFeature", "value": 1},
    {"selector": 5, "name": "FeatureTestControl", "value": 0},
    {"selector": 8, "name": "SupportedDPP", "value": 1},
    {"selector": 8, "name": "EnabledDPP", "value": 0},
    {"selector": 8, "name": "EnabledManualMode", "value": 0},
    {"selector": 8, "name": "AmbientKelvin", "value": 6500},
    {"selector": 8, "name": "AmbientLux", "value": 300},
    {"selector": 8, "name": "Brightness", "value": 50},
    {"selector": 8, "name": "SkinTone", "value": 0},
    {"selector": 8, "name": "SupportedCustomLUT", "value": 1},
    {"selector": 8, "name": "CustomLUTDepth", "value": 17},
    {"selector": 8, "name": "CustomLUTVersion", "value": 1}
  ],
  "faults": []
}
)json";
  // sizeof counts the terminating zero of the literal, so one is taken off; otherwise the view
  // would end in a NUL character, which JSON does not allow there. The view covers everything from
  // the opening brace to the newline after the closing one, and its length follows the text when
  // that is edited.
  return std::string_view(kText, sizeof kText - 1);
}

}  // namespace ovra::sim
