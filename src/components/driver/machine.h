// The simulated machine: displays, desktop configuration, adapter, firmware,
// power, color defaults and the driver's named settings. Loaded from a machine
// profile and changed by the operation handlers; one model all handlers share.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com/types.h"
#include "components/driver/fault_injector.h"
#include "components/kit/ddc_monitor.h"
#include "components/kit/settings_store.h"
#include "driver_abi/collage_record.h"

namespace ovra::sim {

// Display classes, bits 16-23 of a display ID.
inline constexpr ULONG kDisplayClassAnalog = 1;
inline constexpr ULONG kDisplayClassExternalDigital = 3;
inline constexpr ULONG kDisplayClassBuiltIn = 4;
constexpr ULONG DisplayClassOf(ULONG display_id) { return (display_id >> 16) & 0xFF; }

enum class Connector { kInternal, kHdmi, kDisplayPort, kWireless, kDvi, kVga };

struct DisplayMode {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t refresh_rate = 0;
  bool interlaced = false;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// ---- Modes, rotations, scalings and custom modes ------------------------------

// A detailed timing as the driver keeps it for a custom mode.
struct CustomTiming {
  ULONG horizontal_active = 0, horizontal_front_porch = 0, horizontal_back_porch = 0,
        horizontal_sync_width = 0;
  ULONG vertical_active = 0, vertical_front_porch = 0, vertical_back_porch = 0,
        vertical_sync_width = 0;
  bool horizontal_sync_positive = false, vertical_sync_positive = false;
  double vertical_refresh = 0;  // hundredths of Hz
  friend bool operator==(const CustomTiming&, const CustomTiming&) = default;
};

// A mode added by a client: a basic mode (resolution, rate and a timing
// standard) or a detailed timing; both carry the timing the driver uses.
struct CustomMode {
  bool detailed = false;
  ULONG color_depth = 32;
  bool interlaced = false;
  ULONG refresh_rate = 0;  // Hz
  ULONG width = 0;
  ULONG height = 0;
  ULONG timing_standard = 0;  // basic modes: 0 GTF, 1 CVT, 2 CVT-RB, 3 CEA-861
  ULONG underscan = 0;        // basic modes: tenths of a percent
  CustomTiming timing;
  friend bool operator==(const CustomMode&, const CustomMode&) = default;
};

// What a display offers besides its mode list.
struct ModeCapabilities {
  std::vector<std::uint16_t> color_depths = {32};  // every mode is listed at each
  ULONG rotations = 15;  // record rotation codes: 1 portrait, 2 and 4 flipped, 8 landscape
  ULONG scalings = 79;   // record scaling codes 1, 2, 4, 8 and 64
  ULONG max_pixel_clock_khz = 600000;  // the link's bandwidth
  ULONG custom_mode_capacity = 16;
};

// ---- Links: audio, stereo 3D, HDMI infoframes, side channels, virtual displays ----

// Stereo 3D offered in one mode: bit f of a mask is S3D_FORMAT f.
struct StereoMode {
  DisplayMode mode;
  ULONG monitor_formats = 0;
  ULONG graphics_formats = 0;
};

struct StereoState {
  bool lr_frames = false;
  std::vector<StereoMode> modes;  // at most 20
  ULONG active_format = 63;       // 63: none
  ULONG owner_process = 0;        // the process holding the stereo mode; 0 none
};

// The AVI InfoFrame fields the driver sends, and which of them it may change.
struct HdmiInfoFrame {
  ULONG supported_fields = 0;  // mask of the record's field bits
  ULONG supported_aspect_ratios = 0;
  ULONG supported_it_content_types = 0;
  bool it_content = false;
  ULONG it_content_type = 0;
  std::array<BYTE, 8> bar_information{};
  ULONG aspect_ratio = 0;
  ULONG quantization_range = 0;
  ULONG scan_information = 0;
  friend bool operator==(const HdmiInfoFrame&, const HdmiInfoFrame&) = default;
};

// A memory device on a display's I2C bus (an EEPROM): 256 bytes and a pointer.
struct I2CMemoryDevice {
  BYTE address = 0;  // 8-bit form
  std::vector<BYTE> memory = std::vector<BYTE>(256);
  bool read_only = false;
  BYTE pointer = 0;
};

struct DisplayLinks {
  std::optional<StereoState> stereo;  // only HDMI sinks have one
  std::optional<HdmiInfoFrame> hdmi;
  bool has_aux = false;        // DisplayPort and built-in panels
  std::map<ULONG, BYTE> dpcd;  // AUX address space; unset bytes read 0
  std::vector<I2CMemoryDevice> i2c_devices;
  std::optional<kit::DdcMonitorState> monitor;  // answers DDC/CI at 0x6E
  bool is_virtual = false;                      // added through operation 173
};

// Audio routing. Cloned audio plays on every slot's display; independent audio
// on the slots whose display is part of the desktop.
struct AudioState {
  ULONG configuration = 1;  // 1 cloned, 2 independent
  ULONG driver_value = 0;
  std::array<ULONG, 3> device_ids{};  // slot order; 0 an empty slot
  bool audio_without_video = false;
  bool default_audio_without_video = false;
  std::uint16_t supported = 1;
  std::uint16_t audio_without_video_supported = 1;
};

// ---- Desktop color ----------------------------------------------------------

inline constexpr std::size_t kGammaTableEntries = 1024;

// What the driver offers for one display's color (a display's "color" in the profile).
struct ColorCapabilities {
  bool hue_saturation = true;
  ULONG color_space = 0;  // 0 RGB, 1 YUV
  bool custom_matrix = true;
  bool wide_gamut = true;
  bool narrow_gamut = true;
  ULONG output_format = 0;  // HDMI displays only: 1 YCbCr, 2 xvYCC; 0 none
};

// A gamma table as the driver runs it: 256 relative or 1024 absolute points.
struct GammaTable {
  ULONG type = 0;  // 0 relative, 1 absolute
  std::array<std::uint16_t, kGammaTableEntries> red{}, green{}, blue{};
  friend bool operator==(const GammaTable&, const GammaTable&) = default;
};
// The ramp a display starts with: entry j is j * 256 over 256 relative points.
GammaTable IdentityGammaTable();

// A display's color settings as the driver keeps them across restarts.
struct ColorState {
  GammaTable gamma = IdentityGammaTable();
  float hue = 0;  // as the color control record carries it (encoded above 255)
  float saturation = 0;
  LONG matrix_enable = 0;
  ULONG matrix_target = 2;
  std::array<float, 9> matrix601{}, matrix709{};
  ULONG wide_gamut_level = 5;  // 5: no expansion
  bool wide_gamut_custom_matrix = false;
  std::array<float, 9> wide_gamut_matrix{};
  LONG narrow_gamut_enable = 0;  // as written: 0, -1 or 1
  bool output_format_enabled = false;
  ULONG gbd_header = 0;
  std::vector<BYTE> gbd_data;  // at most 28 bytes
  friend bool operator==(const ColorState&, const ColorState&) = default;
};

struct DisplayColorModel {
  ColorCapabilities capabilities;
  ColorState state;
};

struct Display {
  ULONG id = 0;
  Connector connector = Connector::kDisplayPort;
  std::vector<BYTE> edid;  // whole 128-byte blocks
  DisplayMode preferred;
  std::vector<DisplayMode> modes;  // includes the preferred mode
  LONG power_state = 1;            // 0 off, 1 on
  ModeCapabilities mode_capabilities;
  std::vector<CustomMode> custom_modes;

  // A mode of the display's list or one of its custom modes.
  bool OffersMode(const DisplayMode& mode) const;
  DisplayLinks links;
  DisplayColorModel color;
};

// One active display of the desktop, as the driver record carries it.
struct DesktopEntry {
  ULONG display_id = 0;
  ULONG pass_through1 = 0, pass_through2 = 0, pass_through3 = 0;
  std::uint16_t width = 0, height = 0, refresh_rate = 0, color_depth = 32;
  bool interlaced = false;
  LONG left = 0, right = 0, top = 0, bottom = 0;
  ULONG rotation = 8;  // record codes
  ULONG scaling = 64;
  ULONG custom_scaling_x = 0, custom_scaling_y = 0;
};

struct DesktopConfiguration {
  ULONG type = 1;
  std::vector<DesktopEntry> entries;  // entry 0 is the primary display
  CollageRecord collage{};
};

struct SupportedConfiguration {
  ULONG type = 0;
  std::vector<ULONG> display_ids;
};

struct AdapterFacts {
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint16_t revision_id = 0;
};

struct PlatformFacts {
  ULONG chipset_family = 0;
  ULONG platform_type = 0;
  ULONG processor_type = 0;
};

struct FirmwareFacts {
  ULONG major_version = 0;
  ULONG minor_version = 0;
  ULONG build_number = 0;
  bool gop_active = false;
};

struct SwitchableGraphicsFacts {
  std::uint16_t switch_in_progress = 0;
  BYTE configuration_type = 1;
  BYTE discrete_vendor = 1;
  BYTE muxless_scheme = 1;
  BYTE display = 0;
  BYTE render = 0;
};

// Power settings of one power source (battery or mains).
struct PowerSourceSettings {
  ULONG supported_features = 0;
  ULONG enabled_features = 0;
  ULONG dpst_level = 0, dpst_max_level = 0;
  ULONG pstate_level = 0, pstate_max_level = 0;
  ULONG rrs_condition_a = 0, rrs_condition_b = 0;
  std::vector<ULONG> refresh_rates;  // at most 20
  ULONG current_refresh_rate = 0;
  ULONG power_plan = 2;
};

// ---- 3D settings ---------------------------------------------------------------
// What the 3D Settings Component answers from. It is a component of its own:
// it reads these facts from the same profile and keeps its state apart.

// The component's operations, as its fault rules name them (FaultRule::operation).
enum class D3DSettingsCall : ULONG {
  kRefresh = 1,
  kApply,
  kGetEnable,
  kPutEnable,
  kGetEnableDefault,
  kGetSupported,
};

struct D3DSettingsFacts {
  bool supported = true;
  LONG enable = 0;  // D3D_AIL_SETTINGS: 0 enable, 1 disable
  LONG enable_default = 0;
  std::vector<FaultRule> faults;
};

struct ColorDefaults {
  LONG brightness = 0;
  LONG contrast = 50;
  LONG gamma = 220;
};

struct Machine {
  std::vector<Display> displays;
  DesktopConfiguration desktop;
  std::vector<SupportedConfiguration> supported_configurations;
  AdapterFacts adapter;
  PlatformFacts platform;
  FirmwareFacts firmware;
  SwitchableGraphicsFacts switchable_graphics;
  std::map<ULONG, PowerSourceSettings> power;  // by power source (1 DC, 2 AC)
  ColorDefaults color_defaults;
  D3DSettingsFacts d3d;
  bool collage_enabled = false;
  std::map<kit::SettingKey, ULONG> driver_settings;
  std::map<kit::SettingKey, std::vector<BYTE>> data_settings;
  AudioState audio;

  Display* FindDisplay(ULONG id);
  const Display* FindDisplay(ULONG id) const;
};

const char* ConnectorName(Connector connector);
std::optional<Connector> ConnectorFromName(const std::string& name);
// The display class a connector belongs to (built-in, analogue, external digital).
ULONG DisplayClassFor(Connector connector);

}  // namespace ovra::sim
