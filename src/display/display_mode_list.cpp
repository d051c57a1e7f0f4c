// The mode list: modes of a display alone or within a proposed configuration,
// with the rotations and scalings of each, and the custom modes and timings.
#include "display/display_mode_list.h"

#include <cmath>
#include <limits>
#include <memory>

#include "display/configuration_builder.h"
#include "driver_abi/mode_codes.h"
#include "driver_abi/mode_records.h"

namespace ovra {
namespace {

// The accepted color depths as a mask: AddCustomMode wants at least one of these bits in the
// mode's value.
constexpr ULONG kDepthBits = 8 | 16 | 32;
// The limit is inclusive. AddCustomMode sends the value times ten, so the driver sees at most 150.
constexpr float kMaximumUnderScan = 15.0f;

// Every failure becomes INVALID_TYPE. AddCustomMode then applies no limit on the timing standard,
// and AddCustomTiming treats the display as one without HDMI.
OVRA_DISPLAYTYPE DisplayTypeOf(ULONG display_id) {
  ComPtr<IInternal> internal;
  OVRA_DISPLAYTYPE type = INVALID_TYPE;
  if (FAILED(AcquireInternal(&internal)) || FAILED(internal->GetDisplayType(display_id, &type))) {
    return INVALID_TYPE;
  }
  return type;
}

// A DFP whose connector the driver reports as HDMI.
bool IsHdmiConnector(IDIAccessor* accessor, ULONG display_id) {
  // This asks about the connector alone; callers check for a DFP first. A failed query counts as
  // not HDMI, which leads to the stricter checks.
  ConnectorInfoRecord record{};
  record.display_id = display_id;
  return SUCCEEDED(accessor->GetDisplayConnectorInfo(&record)) && record.hdmi == 1;
}

// What the rotation and scaling queries of one mode say.
struct ModeQuery {
  // The defaults describe a display on its own, as the primary of a single configuration.
  ULONG configuration_type = kConfigSingle;
  ULONG display_id = 0;
  ULONG display_number = 1;  // the display's role: 1 primary, 2 second, 3 third
  // The displays of the configuration for the rotation query; empty: the
  // display alone at the mode's size.
  const ConfigurationRecord* configuration = nullptr;
};

// Asks for the rotations of one display, alone or among the others of a configuration. The reply
// has a mask for each display slot, so the slot of the wanted display must be remembered until the
// call returns.
ULONG QueryRotations(IDIAccessor* accessor, const ModeTableEntry& mode, const ModeQuery& query) {
  RotationQueryRecord record{};
  record.request = kRotationQueryRequest;
  record.configuration_type = query.configuration_type;
  std::size_t wanted = 0;
  // On its own the display takes slot 0, which is where the wanted index already points.
  if (!query.configuration) {
    record.displays[0].width = mode.width.Get();
    record.displays[0].height = mode.height.Get();
    record.displays[0].display_id = query.display_id;
  } else {
    const ULONG count = query.configuration->display_count;
    for (std::size_t j = 0; j < count && j < kMaxConfigDisplays; ++j) {
      // Within a configuration the sizes come from its entries, not from the mode being described.
      const ConfigurationEntry& entry = query.configuration->entries[j];
      record.displays[j].width = entry.width.Get();
      record.displays[j].height = entry.height.Get();
      record.displays[j].display_id = entry.display_id.Get();
      // With displays 10 and 20 in the configuration and 20 asked for, the mask is read from slot
      // 1.
      if (entry.display_id == query.display_id) wanted = j;
    }
  }
  // A failed query leaves the mask zero.
  accessor->GetSupportedRotations(&record);
  return ModeRotationsFromRotationMask(record.displays[wanted].supported_rotations);
}

// Unlike the rotation query, this one sends the size, rate and depth of the mode itself, even
// within a configuration.
ULONG QueryScalings(IDIAccessor* accessor, const ModeTableEntry& mode, const ModeQuery& query) {
  ScalingQueryRecord record{};
  record.configuration_type = query.configuration_type;
  // The display's role goes out as three flags, of which one is set for the numbers 1 to 3: number
  // 2 gives 0, 1, 0.
  record.primary_display = query.display_number == 1 ? 1u : 0u;
  record.second_display = query.display_number == 2 ? 1u : 0u;
  record.third_display = query.display_number == 3 ? 1u : 0u;
  record.display_id = query.display_id;
  record.width = mode.width.Get();
  record.height = mode.height.Get();
  record.refresh_rate = mode.refresh_rate.Get();
  record.color_depth = mode.color_depth.Get();
  record.interlaced = static_cast<USHORT>(mode.scan_type == kScanTypeInterlaced ? 1 : 0);
  // The result is not checked; the mask starts at zero, so a call that fails without filling the
  // record yields no scalings.
  accessor->GetSupportedScalings(&record);
  return ModeScalingsFromScalingMask(record.supported_scalings);
}

// The table's modes as DisplayModeDetails objects, queried one by one.
HRESULT DescribeModes(IDIAccessor* accessor, const ModeTableRecord& table, const ModeQuery& query,
                      SAFEARRAY** modes) {
  // The driver's count is cut to the table's capacity, so the loop cannot read past the array.
  const ULONG count = std::min<ULONG>(table.mode_count, kMaxModeTableEntries);
  OwnedSafeArray array(SafeArrayCreateVector(VT_DISPATCH, 0, count));
  if (!array) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < count; ++i) {
    const ModeTableEntry& entry = table.modes[i];
    ComPtr<IDisplayModeDetails> details;
    ComPtr<IDisplayBasicModeDetails> mode;
    OVRA_TRY(CreateChildObject(ClassIdOf("DisplayModeDetails"), &details));
    OVRA_TRY(CreateChildObject(ClassIdOf("DisplayBasicModeDetails"), &mode));
    OVRA_TRY(mode->put_ResolutionSourceX(entry.width.Get()));
    OVRA_TRY(mode->put_ResolutionSourceY(entry.height.Get()));
    OVRA_TRY(mode->put_RefreshRate(entry.refresh_rate.Get()));
    OVRA_TRY(mode->put_IsInterlaced(entry.scan_type == kScanTypeInterlaced ? VARIANT_TRUE
                                                                           : VARIANT_FALSE));
    OVRA_TRY(mode->put_ColorBPP(
        static_cast<MODE_BPP>(ModeBppFromRecordColorDepth(entry.color_depth.Get()))));
    OVRA_TRY(details->put_BasicModeDetails(mode.Get()));
    // Each mode costs two driver calls, one for rotations and one for scalings: a table of 100
    // modes makes 200.
    OVRA_TRY(details->put_SupportedRotations(QueryRotations(accessor, entry, query)));
    OVRA_TRY(details->put_SupportedScalings(QueryScalings(accessor, entry, query)));
    const LONG index = static_cast<LONG>(i);
    // The array adds a reference of its own. If a later mode fails, the owner frees the array
    // together with the objects already stored.
    OVRA_TRY(SafeArrayPutElement(array.get(), &index, static_cast<IDispatch*>(details.Get())));
  }
  *modes = array.release();
  return S_OK;
}

// The call can succeed while the driver reports a refusal in the header, so both are tested.
bool ReadFailed(HRESULT hr, const DriverHeader& header) { return FAILED(hr) || header.status != 0; }

// The fields of a basic mode object as the custom mode records carry them.
HRESULT ReadBasicMode(IDisplayBasicModeDetails* mode, BasicModeBlock* block) {
  ULONG width = 0, height = 0, refresh = 0;
  MODE_BPP bpp = BPP_32_BIT;
  VARIANT_BOOL interlaced = VARIANT_FALSE;
  // All getters run before the block is written, so a failing one leaves the block as it was.
  OVRA_TRY(mode->get_ColorBPP(&bpp));
  OVRA_TRY(mode->get_ResolutionSourceX(&width));
  OVRA_TRY(mode->get_RefreshRate(&refresh));
  OVRA_TRY(mode->get_ResolutionSourceY(&height));
  OVRA_TRY(mode->get_IsInterlaced(&interlaced));
  // The API's depth value goes out unconverted, unlike the depths of the mode table.
  // GetCustomModes reads it back the same way, which lets GetCustomTiming compare the two blocks.
  block->color_depth = static_cast<ULONG>(bpp);
  block->width = width;
  block->refresh_rate = refresh;
  block->height = height;
  block->interlaced = interlaced == VARIANT_TRUE ? 1u : 0u;
  return S_OK;
}

}  // namespace

HRESULT CDisplayCustomMode::get_ModeDetails(IDisplayBasicModeDetails** mode) {
  if (!mode) return E_POINTER;
  return mode_.CopyTo(mode);
}

// The fraction is dropped, not rounded: 59.94 is kept as 59.
HRESULT CDisplayCustomTiming::put_VerticalScanRate(float value) {
  v_scan_rate_ = std::trunc(value);  // a whole number of Hz; any float, NaN included
  return S_OK;
}

HRESULT CDisplayModeList::GetSupportedModesFor(ULONG display_id, SAFEARRAY** modes) {
  if (!modes) return E_POINTER;
  *modes = nullptr;
  error_.Clear(DISPLAY_MODELIST_GET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  // The table has room for kMaxModeTableEntries modes, so it is kept on the heap rather than the
  // stack.
  auto table = std::make_unique<ModeTableRecord>();
  ConfigurationRecord& configuration = table->configuration;
  // The driver is asked by way of a configuration with one entry, marked as the one whose modes
  // are to be listed.
  configuration.display_count = 1;
  configuration.configuration_type = kConfigSingle;
  configuration.entries[0].source_index = 0;
  configuration.entries[0].display_id = display_id;
  configuration.entries[0].display_number = 1;
  configuration.entries[0].mode_request = kModeRequestListModes;
  if (ReadFailed(accessor->GetModeTable(table.get()), table->configuration.header)) {
    return error_.Add(DISPLAY_MODELIST_GET_FAILED);
  }
  // The null configuration makes QueryRotations ask about the display alone, at the size of each
  // mode.
  return DescribeModes(accessor.Get(), *table, {kConfigSingle, display_id, 1, nullptr}, modes);
}

// Builds the record that the proposed configuration would send, marks the wanted display in it and
// lists that display's modes with the others present. The proposal is read through its interface
// and is not applied.
HRESULT CDisplayModeList::GetSupportedModesInConfigFor(ULONG display_id,
                                                       IDisplayConfiguration* configuration,
                                                       SAFEARRAY** modes) {
  if (!modes) return E_POINTER;
  *modes = nullptr;
  error_.Clear(DISPLAY_MODELIST_GET_FAILED, DISPLAY_MODELIST_DISPLAY_NOT_IN_CONFIG,
               DISPLAY_MODELIST_IN_CONFIGURATION_DISPLAYSARRAY_EMPTY,
               DISPLAY_MODELIST_IN_CONFIGURATION_EXCEEDED_MAX_SUPPORTED_ACTIVE_DISPLAYS,
               DISPLAY_MODELIST_IN_CONFIGURATION_UNKNOWN_CONFIG);
  // A null configuration is reported by the result alone; the bits have just been cleared.
  if (!configuration) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));

  SAFEARRAY* raw_displays = nullptr;
  OVRA_TRY(configuration->get_Displays(&raw_displays));
  // The array handed out belongs to the caller, so it is owned from here on and freed on every way
  // out.
  OwnedSafeArray displays(raw_displays);
  VARIANT_BOOL is_collage = VARIANT_FALSE;
  OVRA_TRY(configuration->get_IsCollage(&is_collage));
  ComPtr<ICollageDetails> collage;
  OVRA_TRY(configuration->get_Collage(collage.Put()));
  ULONG primary = 0;
  OVRA_TRY(configuration->get_PrimaryDisplayID(&primary));

  auto table = std::make_unique<ModeTableRecord>();
  ConfigurationRecord& built = table->configuration;
  BuildResult result = kBuildNone;
  OVRA_TRY(BuildConfigurationRecord(
      accessor.Get(), {displays.get(), is_collage == VARIANT_TRUE, primary, collage.Get()}, &built,
      &result));
  // The result is recorded but does not end the call: the modes can still be listed if the wanted
  // display made it into the record.
  if (result != kBuildNone) error_.Add(static_cast<DISPLAY_MODELIST_ERROR_CODES>(result));

  // The role is 0 until the loop finds the display. The query points into the table, which must
  // therefore outlive DescribeModes.
  ModeQuery query{built.configuration_type, display_id, 0, &built};
  bool listed = false;
  for (ULONG j = 0; j < built.display_count && j < kMaxConfigDisplays; ++j) {
    ConfigurationEntry& entry = built.entries[j];
    if (entry.display_id == display_id) {
      entry.mode_request = kModeRequestListModes;
      query.display_number = entry.display_number;
      listed = true;
    } else {
      // The other displays go out as fixed when they have a size and without a request when their
      // width is 0. For displays 10 and 20 with 20 wanted, 10 is fixed and 20 lists its modes.
      entry.mode_request = entry.width != 0 ? kModeRequestFixed : kModeRequestNone;
    }
  }
  // This also ends the call when the builder produced no entries, so the driver is not asked about
  // an empty configuration.
  if (!listed) return error_.Assign(DISPLAY_MODELIST_DISPLAY_NOT_IN_CONFIG);
  if (ReadFailed(accessor->GetModeTable(table.get()), table->configuration.header)) {
    return error_.Assign(DISPLAY_MODELIST_GET_FAILED);
  }
  return DescribeModes(accessor.Get(), *table, query, modes);
}

// Translates the driver's reason for refusing a custom mode or timing into the client's bits. Both
// codes for an existing basic mode share one bit, and a code not listed here adds none.
void CDisplayModeList::AddDriverRefusal(ULONG driver_error) {
  switch (driver_error) {
    case kCustomModeErrorInvalidParameter:
      error_.Add(DISPLAY_MODELIST_INVALID_INPUT_PARAMETER);
      break;
    case kCustomModeErrorExistingBasicMode:
    case kCustomModeErrorExistingBasicModeListed:
      error_.Add(DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE);
      break;
    case kCustomModeErrorExistingDetailedMode:
      error_.Add(DISPLAY_MODELIST_CUSTOMMODE_EXISTING_DETAIL_MODE);
      break;
    case kCustomModeErrorOutOfBandwidth:
      error_.Add(DISPLAY_MODELIST_CUSTOMMODE_OUT_OF_BW_LIMIT);
      break;
    case kCustomModeErrorInsufficientMemory:
      error_.Add(DISPLAY_MODELIST_CUSTOMMODE_INSUFFICIENT_MEMORY);
      break;
    case kCustomModeErrorInvalidPanelRefreshRate:
      error_.Add(DISPLAY_MODELIST_CUSTOMMODE_INVALID_LFP_RR);
      break;
    default:
      break;
  }
}

// Checks a basic custom mode against what the display type allows before sending it to the driver.
// Refusals, whether found here or by the driver, show in the error bits while the driver's own
// result is not returned.
HRESULT CDisplayModeList::AddCustomMode(ULONG display_id, IDisplayCustomMode* custom_mode,
                                        VARIANT_BOOL force) {
  error_.Clear(
      DISPLAY_MODELIST_CUSTOMMODE_EXISTING_DETAIL_MODE, DISPLAY_MODELIST_CUSTOMMODE_OUT_OF_BW_LIMIT,
      DISPLAY_MODELIST_CUSTOMMODE_INSUFFICIENT_MEMORY, DISPLAY_MODELIST_CUSTOMMODE_INVALID_LFP_RR,
      DISPLAY_MODELIST_INVALID_INPUT_PARAMETER, DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE);
  // A missing custom mode is quietly accepted with S_OK, whereas AddCustomTiming answers a null
  // argument with E_POINTER.
  if (!custom_mode) return S_OK;
  ComPtr<IDisplayBasicModeDetails> mode;
  OVRA_TRY(custom_mode->get_ModeDetails(mode.Put()));
  // The getter can succeed without handing out a mode; there is then nothing to add.
  if (!mode) return S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));

  const OVRA_DISPLAYTYPE type = DisplayTypeOf(display_id);
  MODE_BPP bpp = BPP_8_BIT;
  // An unreadable depth counts as 8 bits and passes the check below. ReadBasicMode asks for it
  // again later and returns the failure.
  if (FAILED(mode->get_ColorBPP(&bpp))) bpp = BPP_8_BIT;
  CUSTOMMODE_TIMING_STANDARD standard = OVRA_TIMING_STANDARD_GTF;
  OVRA_TRY(custom_mode->get_TimingStandard(&standard));
  float underscan = 0.0f;
  OVRA_TRY(custom_mode->get_UnderScan(&underscan));
  VARIANT_BOOL interlaced = VARIANT_FALSE;
  OVRA_TRY(mode->get_IsInterlaced(&interlaced));

  // The checks collect into one flag, so several faults in the input still give a single bit.
  bool invalid = (static_cast<ULONG>(bpp) & kDepthBits) == 0;
  invalid |= !(underscan >= 0.0f && underscan <= kMaximumUnderScan);  // NaN too
  bool check_interlace = true;
  switch (type) {
    case OVRA_DISPLAYTYPE_CRT:
      // The comparisons depend on the order of the enumeration values. For a CRT there is an upper
      // limit alone.
      invalid |= standard > OVRA_TIMING_STANDARD_CVT;
      break;
    case OVRA_DISPLAYTYPE_DFP:
      if (IsHdmiConnector(accessor.Get(), display_id)) {
        // HDMI admits standards up to CEA_861 and is the one case in which an interlaced mode may
        // pass.
        invalid |= standard > OVRA_TIMING_STANDARD_CEA_861;
        check_interlace = false;
      } else {
        // Without HDMI the standard must lie from GTF to CVT_RB, both included.
        invalid |= standard < OVRA_TIMING_STANDARD_GTF || standard > OVRA_TIMING_STANDARD_CVT_RB;
      }
      break;
    case OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT:
      // An embedded DisplayPort panel takes GTF and no other standard.
      invalid |= standard != OVRA_TIMING_STANDARD_GTF;
      break;
    // Other types, INVALID_TYPE included, have no limit on the standard but are still checked for
    // interlacing.
    default:
      break;
  }
  if (check_interlace) invalid |= interlaced == VARIANT_TRUE;
  if (invalid) return error_.Add(DISPLAY_MODELIST_INVALID_INPUT_PARAMETER);

  CustomModeRecord record{};
  record.display_id = display_id;
  record.kind = kCustomModeBasic;
  record.force = force;  // VARIANT_TRUE goes out as -1
  // The record repeats the mode as read now, so a getter that fails here ends the call before the
  // driver is reached.
  OVRA_TRY(ReadBasicMode(mode.Get(), &record.mode));
  record.timing_standard = static_cast<ULONG>(standard);
  // The float's own product: 0.7f is 0.69999999 as a double, but 7.0f times ten.
  record.underscan = static_cast<ULONG>(underscan * 10.0f);
  record.basic_marker = kCustomModeBasicMarker;
  // The driver's refusal is turned into bits and the method returns S_OK, so the client must read
  // the error to learn the outcome.
  if (ReadFailed(accessor->AddCustomMode(&record), record.header)) {
    AddDriverRefusal(record.header.driver_error_code);
  }
  return S_OK;
}

// Sends a full timing, field by field, after checking the display type and interlacing. Apart from
// the refresh rate the numbers are not checked here; judging them is left to the driver.
HRESULT CDisplayModeList::AddCustomTiming(ULONG display_id, IDisplayCustomTiming* custom_timing,
                                          VARIANT_BOOL force) {
  error_.Clear(
      DISPLAY_MODELIST_CUSTOMMODE_EXISTING_DETAIL_MODE, DISPLAY_MODELIST_CUSTOMMODE_OUT_OF_BW_LIMIT,
      DISPLAY_MODELIST_CUSTOMMODE_INSUFFICIENT_MEMORY, DISPLAY_MODELIST_CUSTOMMODE_INVALID_LFP_RR,
      DISPLAY_MODELIST_INVALID_DEVICE_TYPE, DISPLAY_MODELIST_INTERLACED_NOT_SUPPORTED,
      DISPLAY_MODELIST_INVALID_INPUT_PARAMETER, DISPLAY_MODELIST_CUSTOMMODE_EXISTING_BASIC_MODE);
  if (!custom_timing) return E_POINTER;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  IDisplayCustomTiming* t = custom_timing;
  VARIANT_BOOL interlaced = VARIANT_FALSE;
  // Read ahead of the other fields because the check below needs it; the record reuses the value.
  OVRA_TRY(t->get_Interlaced(&interlaced));

  const OVRA_DISPLAYTYPE type = DisplayTypeOf(display_id);
  // A DFP on HDMI skips both checks. For other displays both run before the return, so an
  // interlaced timing on an embedded DisplayPort panel sets two bits.
  if (type != OVRA_DISPLAYTYPE_DFP || !IsHdmiConnector(accessor.Get(), display_id)) {
    bool refused = false;
    if (type == OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT) {
      error_.Add(DISPLAY_MODELIST_INVALID_DEVICE_TYPE);
      refused = true;
    }
    if (interlaced == VARIANT_TRUE) {
      error_.Add(DISPLAY_MODELIST_INTERLACED_NOT_SUPPORTED);
      refused = true;
    }
    if (refused) return S_OK;
  }

  CustomModeRecord record{};
  record.display_id = display_id;
  record.kind = kCustomModeDetailedTiming;
  // Here the flag goes out as 1 or 0, while AddCustomMode passes the VARIANT_BOOL on unchanged.
  record.force = force == VARIANT_TRUE ? 1 : 0;
  TimingBlock& timing = record.timing;
  MODE_BPP bpp = BPP_32_BIT;
  // These variables are shared by the getters that follow, so each value must be stored before the
  // next call overwrites it.
  ULONG value = 0;
  VARIANT_BOOL polarity = VARIANT_FALSE;
  float refresh = 0.0f;
  OVRA_TRY(t->get_ColorBPP(&bpp));
  timing.color_depth = static_cast<ULONG>(bpp);
  timing.interlaced = interlaced == VARIANT_TRUE ? 1u : 0u;
  OVRA_TRY(t->get_HorizontalActivePixels(&value));
  timing.horizontal_active = value;
  OVRA_TRY(t->get_HorizontalFrontPorch(&value));
  timing.horizontal_front_porch = value;
  OVRA_TRY(t->get_HorizontalBackPorch(&value));
  timing.horizontal_back_porch = value;
  OVRA_TRY(t->get_HorizontalSyncWidth(&value));
  timing.horizontal_sync_width = value;
  OVRA_TRY(t->get_HorizontalSyncPolarity(&polarity));
  timing.horizontal_sync_polarity = polarity == VARIANT_TRUE ? 1u : 0u;
  OVRA_TRY(t->get_VerticalActiveLines(&value));
  timing.vertical_active = value;
  OVRA_TRY(t->get_VerticalFrontPorh(&value));
  timing.vertical_front_porch = value;
  OVRA_TRY(t->get_VerticalBackPorch(&value));
  timing.vertical_back_porch = value;
  OVRA_TRY(t->get_VerticalSyncWidth(&value));
  timing.vertical_sync_width = value;
  OVRA_TRY(t->get_VerticalSyncPolarity(&polarity));
  timing.vertical_sync_polarity = polarity == VARIANT_TRUE ? 1u : 0u;
  OVRA_TRY(t->get_VerticalScanRate(&refresh));
  // Hundredths of Hz as a 32-bit whole number; anything else is no rate.
  const double hundredths = std::trunc(static_cast<double>(refresh) * 100.0);
  // The range test is negated so that NaN fails it too, as comparisons with NaN are false. A rate
  // of 60 gives 6000 and passes; infinity is refused. Nothing has been sent at this point.
  if (!(hundredths >= std::numeric_limits<LONG>::min() &&
        hundredths <= std::numeric_limits<LONG>::max())) {
    return error_.Add(DISPLAY_MODELIST_INVALID_INPUT_PARAMETER);
  }
  timing.vertical_refresh = hundredths;
  // Basic modes and detailed timings share this driver call; the record's kind tells them apart.
  if (ReadFailed(accessor->AddCustomMode(&record), record.header)) {
    AddDriverRefusal(record.header.driver_error_code);
  }
  return S_OK;
}

// Lists the custom modes of a display as basic mode objects, without rotations or scalings. The
// client's type value goes to the driver unchanged as the selector.
HRESULT CDisplayModeList::GetCustomModes(ULONG display_id, CUSTOM_MODE_TYPE type,
                                         SAFEARRAY** modes) {
  if (!modes) return E_POINTER;
  *modes = nullptr;
  error_.Clear(DISPLAY_MODELIST_GET_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  auto list = std::make_unique<CustomModeListRecord>();
  list->display_id = display_id;
  list->selector = static_cast<ULONG>(type);
  if (FAILED(accessor->GetCustomModes(list.get()))) {
    return error_.Add(DISPLAY_MODELIST_GET_FAILED);
  }
  // A count beyond the record's capacity is cut, so the entries read stay inside it.
  const ULONG count = std::min<ULONG>(list->entry_count, kMaxCustomModeEntries);
  OwnedSafeArray array(SafeArrayCreateVector(VT_DISPATCH, 0, count));
  if (!array) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < count; ++i) {
    const BasicModeBlock& entry = list->entries[i].mode;
    ComPtr<IDisplayBasicModeDetails> mode;
    OVRA_TRY(CreateChildObject(ClassIdOf("DisplayBasicModeDetails"), &mode));
    // The depth is cast without a conversion, since ReadBasicMode writes it in the same form.
    OVRA_TRY(mode->put_ColorBPP(static_cast<MODE_BPP>(entry.color_depth.Get())));
    OVRA_TRY(mode->put_ResolutionSourceX(entry.width));
    OVRA_TRY(mode->put_RefreshRate(entry.refresh_rate));
    OVRA_TRY(mode->put_ResolutionSourceY(entry.height));
    // Interlacing is recognized by the value 1 alone; other values read as progressive.
    OVRA_TRY(mode->put_IsInterlaced(entry.interlaced == 1 ? VARIANT_TRUE : VARIANT_FALSE));
    const LONG index = static_cast<LONG>(i);
    OVRA_TRY(SafeArrayPutElement(array.get(), &index, static_cast<IDispatch*>(mode.Get())));
  }
  *modes = array.release();
  return S_OK;
}

// Finds the given mode among the display's custom modes, reads its timing and derives the scan
// rate and pixel clock from it. The lookup comes first so that an unknown mode is refused with its
// own bit.
HRESULT CDisplayModeList::GetCustomTiming(ULONG display_id, IDisplayBasicModeDetails* mode,
                                          IDisplayCustomTiming** timing) {
  if (!timing) return E_POINTER;
  *timing = nullptr;
  error_.Clear(DISPLAY_MODELIST_GET_FAILED, DISPLAY_MODELIST_INVALID_INPUT_PARAMETER);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  // Here the refusal is a failing result as well as a bit, unlike in the Add methods.
  if (DisplayTypeOf(display_id) == OVRA_DISPLAYTYPE_EMBEDDED_DISPLAYPORT) {
    error_.Add(DISPLAY_MODELIST_INVALID_INPUT_PARAMETER);
    return E_FAIL;
  }
  // The display's own custom modes: display 0 would list every display's, and
  // another display's mode would pass here only for the timing read to fail.
  auto list = std::make_unique<CustomModeListRecord>();
  list->display_id = display_id;
  list->selector = kCustomModeSelectAll;
  // A null mode is noticed only after the driver call. Neither case sets a bit; E_FAIL is all the
  // client gets.
  if (FAILED(accessor->GetCustomModes(list.get())) || !mode) return E_FAIL;

  BasicModeBlock wanted{};
  // The mode is brought into the form of the list entries, so that the two can be compared
  // directly.
  OVRA_TRY(ReadBasicMode(mode, &wanted));
  const ULONG count = std::min<ULONG>(list->entry_count, kMaxCustomModeEntries);
  bool found = false;
  // The search ends at the first match. An empty list leaves found false and the mode is refused.
  for (ULONG i = 0; i < count && !found; ++i) found = list->entries[i].mode == wanted;
  if (!found) {
    error_.Add(DISPLAY_MODELIST_INVALID_INPUT_PARAMETER);
    return E_FAIL;
  }

  CustomTimingRecord record{};
  record.display_id = display_id;
  // The mode itself is the key by which the driver is asked for the timing.
  record.mode = wanted;
  // A failure is returned as the driver gave it, with no bit added.
  OVRA_TRY(accessor->GetCustomTiming(&record));

  const TimingBlock& t = record.timing;
  ComPtr<IDisplayCustomTiming> result;
  if (FAILED(CreateChildObject(ClassIdOf("DisplayCustomTiming"), &result))) return E_FAIL;
  OVRA_TRY(result->put_ColorBPP(static_cast<MODE_BPP>(t.color_depth.Get())));
  OVRA_TRY(result->put_HorizontalFrontPorch(t.horizontal_front_porch));
  OVRA_TRY(result->put_HorizontalBackPorch(t.horizontal_back_porch));
  OVRA_TRY(result->put_HorizontalSyncPolarity(t.horizontal_sync_polarity == 1 ? VARIANT_TRUE
                                                                              : VARIANT_FALSE));
  OVRA_TRY(result->put_HorizontalSyncWidth(t.horizontal_sync_width));
  OVRA_TRY(result->put_HorizontalActivePixels(t.horizontal_active));
  OVRA_TRY(result->put_VerticalFrontPorh(t.vertical_front_porch));
  OVRA_TRY(result->put_VerticalBackPorch(t.vertical_back_porch));
  OVRA_TRY(result->put_VerticalSyncPolarity(t.vertical_sync_polarity == 1 ? VARIANT_TRUE
                                                                          : VARIANT_FALSE));
  OVRA_TRY(result->put_VerticalSyncWidth(t.vertical_sync_width));
  OVRA_TRY(result->put_VerticalActiveLines(t.vertical_active));
  // The record counts hundredths of Hz, the reverse of AddCustomTiming: 5994 becomes 59.94. The
  // unrounded value is kept for the calculations below, because put_VerticalScanRate of
  // CDisplayCustomTiming drops the fraction.
  const double refresh_hz = t.vertical_refresh.Get() / 100.0;
  OVRA_TRY(result->put_VerticalScanRate(static_cast<float>(refresh_hz)));
  OVRA_TRY(result->put_Interlaced(t.interlaced == 1 ? VARIANT_TRUE : VARIANT_FALSE));
  // The total is active pixels, both porches and sync: 1920 + 88 + 148 + 44 = 2200. Casting the
  // first term makes the whole sum a double, so large driver values cannot wrap around.
  const double horizontal_total = static_cast<double>(t.horizontal_active) +
                                  t.horizontal_front_porch + t.horizontal_back_porch +
                                  t.horizontal_sync_width;
  // Likewise for the lines: 1080 + 4 + 36 + 5 = 1125.
  const double vertical_total = static_cast<double>(t.vertical_active) + t.vertical_front_porch +
                                t.vertical_back_porch + t.vertical_sync_width;
  // Lines per second, in thousands: 60 Hz times 1125 lines is 67.5 kHz.
  const double scan_rate_khz = refresh_hz * vertical_total / 1000.0;
  OVRA_TRY(result->put_HorizontalScanRate(static_cast<float>(scan_rate_khz)));
  // Pixels per line times lines per second: 2200 times 67.5 kHz, divided by 1000, is 148.5 MHz.
  const float pixel_clock_mhz =
      static_cast<float>(horizontal_total) * static_cast<float>(scan_rate_khz) / 1000.0f;
  OVRA_TRY(result->put_PixelClock(pixel_clock_mhz));
  *timing = result.Detach();
  return S_OK;
}

// Copies the client's modes into one record and removes them with a single driver call. The whole
// array is converted first, so a bad element ends the call before anything is removed.
HRESULT CDisplayModeList::RemoveCustomModes(ULONG display_id, SAFEARRAY* modes) {
  error_.Clear(DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL);
  // Without an array there is nothing to remove, which counts as success.
  if (!modes) return S_OK;
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  VARTYPE vt = VT_EMPTY;
  LONG lower = 0, upper = -1;
  // The bounds are read for the last dimension, which for an ordinary vector is dimension 1. An
  // array with no dimensions is refused before its bounds matter.
  const UINT dims = SafeArrayGetDim(modes);
  if (FAILED(SafeArrayGetVartype(modes, &vt)) || vt != VT_DISPATCH || dims == 0 ||
      FAILED(SafeArrayGetLBound(modes, dims, &lower)) ||
      FAILED(SafeArrayGetUBound(modes, dims, &upper))) {
    return error_.Add(DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL);
  }
  // Counted in 64 bits because the bounds may span the whole LONG range, where upper - lower + 1
  // would overflow. Bounds 0 and -1 give 0.
  const std::int64_t count = static_cast<std::int64_t>(upper) - lower + 1;
  // The record holds 1000 entries; more are refused rather than cut short.
  if (count > static_cast<std::int64_t>(kMaxCustomModeEntries) ||
      count > static_cast<std::int64_t>(SafeArrayElementCount(modes))) {
    return error_.Add(DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL);
  }
  auto list = std::make_unique<CustomModeListRecord>();
  list->display_id = display_id;
  list->selector = kCustomModeSelectRemove;
  list->entry_count = static_cast<ULONG>(count);
  {
    // The inner scope ends the access to the client's array before the driver is called.
    ArrayDataAccess data(modes);
    if (FAILED(data.status())) return error_.Add(DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL);
    for (std::int64_t i = 0; i < count; ++i) {
      IDispatch* element = data.As<IDispatch*>()[i];
      ComPtr<IDisplayBasicModeDetails> mode;
      // A null element, or one that is not a basic mode, ends the call with E_POINTER and without
      // a bit.
      if (!element ||
          FAILED(element->QueryInterface(IDisplayBasicModeDetails::kIid, mode.PutVoid()))) {
        return E_POINTER;
      }
      // The entries take the same form in which AddCustomMode sends a mode.
      OVRA_TRY(ReadBasicMode(mode.Get(), &list->entries[static_cast<std::size_t>(i)].mode));
    }
  }
  // A driver failure shows in the bit alone; the method returns S_OK.
  if (FAILED(accessor->RemoveCustomModes(list.get()))) {
    error_.Add(DISPLAY_MODELIST_CUSTOMMODE_REMOVE_FAIL);
  }
  return S_OK;
}

}  // namespace ovra
