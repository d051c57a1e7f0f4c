// The desktop configuration objects: Get reads the driver's configuration into
// fresh detail objects, Set builds a configuration record from them and
// applies it, SupportedConfigList lists the topologies the driver accepts.
#include "display/display_configuration.h"

#include <cstdint>
#include <cstring>

#include "api/type_library.h"
#include "com/recordinfo.h"
#include "display/collage.h"
#include "display/configuration_builder.h"
#include "driver_abi/mode_codes.h"

namespace ovra {
namespace {

// Entries and their source IDs of a configuration type as this object shows
// it; nothing for a type it does not show.
struct TypeLayout {
  // Entries with equal source IDs share one source: a clone of two displays is {0, 0}, an extended
  // desktop {0, 1}.
  ULONG entries = 0;
  ULONG sources[kMaxConfigDisplays] = {};
  bool collage = false;
};

// The single table behind both directions of reading: Get takes entry count and source IDs from
// it, and the supported list takes its pairs from it. A type added here appears in both.
TypeLayout LayoutOf(ULONG type) {
  switch (type) {
    case kConfigSingle:
    case kConfigDualAsSingle:
      return {1, {0, 0, 0}, false};
    case kConfigClone:
      return {2, {0, 0, 0}, false};
    case kConfigExtended:
      return {2, {0, 1, 0}, false};
    case kConfigExtendedTriple:
      return {3, {0, 1, 2}, false};
    case kConfigCloneTriple:
      return {3, {0, 0, 0}, false};
    // A collage has the same source IDs as a clone, so the flag is what tells the two apart.
    case kConfigCollageHorizontal:
    case kConfigCollageVertical:
      return {2, {0, 0, 0}, true};
    case kConfigCollageHorizontalTriple:
    case kConfigCollageVerticalTriple:
      return {3, {0, 0, 0}, true};
    // Zero entries mark an unknown type. Get then adds DISPLAY_CONFIG_UNKNOWN_TYPE, and
    // PairArrayFor yields an empty array.
    default:
      return {};
  }
}

// One entry of a read record as a DisplayConfigDetails with its mode.
HRESULT DescribeEntry(const ConfigurationEntry& entry, ULONG source,
                      ComPtr<IDisplayConfigDetails>* details) {
  OVRA_TRY(CreateChildObject(ClassIdOf("DisplayConfigDetails"), details));
  ComPtr<IDisplayBasicModeDetails> mode;
  OVRA_TRY(CreateChildObject(ClassIdOf("DisplayBasicModeDetails"), &mode));
  IDisplayConfigDetails* d = details->Get();
  OVRA_TRY(d->put_SourceID(source));
  OVRA_TRY(d->put_DisplayID(entry.display_id));
  OVRA_TRY(d->put_PositionX(entry.left));
  OVRA_TRY(d->put_PositionY(entry.top));
  OVRA_TRY(mode->put_ResolutionSourceX(entry.width.Get()));
  OVRA_TRY(mode->put_ResolutionSourceY(entry.height.Get()));
  OVRA_TRY(mode->put_RefreshRate(entry.refresh_rate.Get()));
  OVRA_TRY(mode->put_IsInterlaced(entry.scan_type == kScanTypeInterlaced ? VARIANT_TRUE
                                                                         : VARIANT_FALSE));
  // Color depth, rotation and scaling use other codes in the record than in the API, so each
  // passes through its conversion before the cast.
  OVRA_TRY(mode->put_ColorBPP(
      static_cast<MODE_BPP>(ModeBppFromRecordColorDepth(entry.color_depth.Get()))));
  OVRA_TRY(d->put_Rotation(
      static_cast<MODE_ROTATION>(ModeRotationFromRecordRotation(entry.rotation.Get()))));
  const auto scaling = static_cast<MODE_SCALING>(ModeScalingFromRecordScaling(entry.scaling.Get()));
  OVRA_TRY(d->put_Scaling(scaling));
  // The custom factors are taken over for Custom_Scaling alone; for other scalings the object
  // reports 0, whatever the record holds.
  const bool custom = scaling == Custom_Scaling;
  OVRA_TRY(d->put_CustomScalingX(custom ? entry.custom_scaling_x.Get() : 0u));
  OVRA_TRY(d->put_CustomScalingY(custom ? entry.custom_scaling_y.Get() : 0u));
  // The mode is attached last, when its fields are complete.
  return d->put_Mode(mode.Get());
}

// The pairs of one supported configuration as a SourceDisplayPair array.
HRESULT PairArrayFor(const SupportedConfigEntry& entry, IRecordInfo* pair_info, SAFEARRAY** pairs) {
  const TypeLayout layout = LayoutOf(entry.configuration_type);
  // A type without entries still gets an array of length zero, not a null pointer. Until the
  // release below, a failure frees the array here.
  OwnedSafeArray array(SafeArrayCreateVectorEx(VT_RECORD, 0, layout.entries, pair_info));
  if (!array) return E_OUTOFMEMORY;
  if (layout.entries > 0) {
    ArrayDataAccess data(array.get());
    OVRA_TRY(data.status());
    for (ULONG k = 0; k < layout.entries; ++k) {
      // Entry k pairs the layout's source with the driver's display: an extended type with
      // displays 10 and 20 gives {0, 10} and {1, 20}.
      data.As<SourceDisplayPair>()[k] = {layout.sources[k], entry.display_ids[k].Get()};
    }
  }
  *pairs = array.release();
  return S_OK;
}

// Turns the driver's flat reply into an array of SupportedConfig records, each holding a nested
// array of pairs. The work is done in a scratch array, so a failure on the way leaves the client's
// pointer untouched.
HRESULT BuildSupportedConfigList(const SupportedConfigReply& reply, SAFEARRAY** list) {
  // The record information comes from the type library, as a client's would.
  const TypeLibrary& library = OvraSdkTypeLibrary();
  const RecordDescription* config_record =
      library.FindRecord(SupportedConfigAliasDescription().name);
  const RecordDescription* pair_record = library.FindRecord(SourceDisplayPairDescription().name);
  if (!config_record || !pair_record) return TYPE_E_ELEMENTNOTFOUND;
  ComPtr<IRecordInfo> config_info, pair_info;
  OVRA_TRY(CreateRecordInfo(*config_record, config_info.Put()));
  OVRA_TRY(CreateRecordInfo(*pair_record, pair_info.Put()));
  // The reply carries its array as an integer handle, which is turned back into a pointer here.
  // The owner declared next frees that array on each return that follows.
  auto* values =
      reinterpret_cast<SAFEARRAY*>(static_cast<std::uintptr_t>(reply.array_handle.Get()));
  OwnedSafeArray reply_array(values);
  const ULONG count = reply.entry_count;
  // Each configuration takes four elements of the reply array, so 3 configurations need at least
  // 12. A null array is accepted only with a count of zero.
  if (count > 0 && (!values || SafeArrayElementCount(values) < count * 4)) return E_UNEXPECTED;
  OwnedSafeArray scratch(SafeArrayCreateVectorEx(VT_RECORD, 0, count, config_info.Get()));
  if (!scratch) return E_OUTOFMEMORY;
  if (count > 0) {
    ArrayDataAccess source(values);
    OVRA_TRY(source.status());
    ArrayDataAccess target(scratch.get());
    OVRA_TRY(target.status());
    for (ULONG i = 0; i < count; ++i) {
      SupportedConfigEntry entry{};
      // The entry is copied out as bytes, so the source needs no particular type or alignment.
      std::memcpy(&entry, source.As<BYTE>() + i * sizeof entry, sizeof entry);
      SupportedConfig& config = target.As<SupportedConfig>()[i];
      // The pairs go straight into the scratch record, which then owns them along with its other
      // fields.
      OVRA_TRY(PairArrayFor(entry, pair_info.Get(), &config.sourceDisplayMap));
      const ULONG type = entry.configuration_type;
      // This field is 1 or 0, not VARIANT_TRUE. Both tests must agree that the type is a collage.
      config.IsCollage = IsCollageType(type) && LayoutOf(type).collage ? 1 : 0;
      config.collageType = !config.IsCollage                 ? static_cast<COLLAGE_TYPE>(0)
                           : (type & kCollageHorizontalMask) ? HORIZONTAL
                                                             : VERTICAL;
    }
  }
  // The client receives a copy of its own; the scratch array is freed on return.
  return SafeArrayCopy(scratch.get(), list);
}

}  // namespace

// Accepts -1 and 0 alone. A plain 1 is refused with E_FAIL and the earlier value stays.
HRESULT CDisplayBasicModeDetails::put_IsInterlaced(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE && value != VARIANT_FALSE) return E_FAIL;
  interlaced_ = value;
  return S_OK;
}

HRESULT CDisplayConfiguration::get_Displays(SAFEARRAY** displays) {
  return CopyArray(displays_.get(), displays);
}

HRESULT CDisplayConfiguration::put_Displays(SAFEARRAY* displays) {
  return KeepArrayCopy(displays, &displays_);
}

HRESULT CDisplayConfiguration::get_Collage(ICollageDetails** collage) {
  if (!collage) return E_POINTER;
  *collage = nullptr;
  // If the collage object cannot be created the client gets S_OK with a null pointer, so success
  // alone does not promise an object.
  if (FAILED(collage_.Ensure())) return S_OK;
  return collage_.Get(collage);
}

HRESULT CDisplayConfiguration::get_IsCollage(VARIANT_BOOL* is_collage) {
  return HandOut(is_collage_ ? VARIANT_TRUE : VARIANT_FALSE, is_collage);
}

HRESULT CDisplayConfiguration::put_IsCollage(VARIANT_BOOL is_collage) {
  // A value other than VARIANT_TRUE counts as false, a plain 1 included.
  is_collage_ = is_collage == VARIANT_TRUE;
  return S_OK;
}

// Reads the driver's configuration and replaces the stored displays at the very end, after the
// details and the collage have been built. The bits of Set and of the supported list are left as
// they were.
HRESULT CDisplayConfiguration::Get() {
  error_.Clear(DISPLAY_CONFIG_GET_FAILED, DISPLAY_CONFIG_UNKNOWN_TYPE);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ConfigurationRecord record{};
  if (FAILED(accessor->GetDisplayConfig(&record)) || record.header.status != 0) {
    return error_.Add(DISPLAY_CONFIG_GET_FAILED);
  }
  const ULONG type = record.configuration_type;
  const TypeLayout layout = LayoutOf(type);
  is_collage_ = layout.collage;
  // An unknown type does not end the call: the empty array built below replaces the previous
  // displays and the result is S_OK with this bit set.
  if (layout.entries == 0) error_.Add(DISPLAY_CONFIG_UNKNOWN_TYPE);

  OwnedSafeArray displays(SafeArrayCreateVector(VT_DISPATCH, 0, layout.entries));
  if (!displays) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < layout.entries; ++i) {
    ComPtr<IDisplayConfigDetails> details;
    // Whatever went wrong while describing an entry, the client sees E_POINTER.
    if (FAILED(DescribeEntry(record.entries[i], layout.sources[i], &details))) return E_POINTER;
    const LONG index = static_cast<LONG>(i);
    // The array takes its own reference, so the local one may go at the end of the loop body.
    OVRA_TRY(SafeArrayPutElement(displays.get(), &index, static_cast<IDispatch*>(details.Get())));
    // Display number 1 marks the primary. If no entry has it, the earlier primary ID stays.
    if (record.entries[i].display_number == 1) primary_ = record.entries[i].display_id;
  }

  // The collage object is created for plain layouts as well, but filled for collages alone. A
  // failed creation skips the loading without an error.
  if (SUCCEEDED(collage_.Ensure()) && layout.collage) {
    OVRA_TRY(LoadCollageFromRecord(record, collage_.Existing()));
    OVRA_TRY(collage_.Put(collage_.Existing()));
  }
  // The previous array goes; a failed destroy is logged by the owner.
  displays_ = std::move(displays);
  return S_OK;
}

HRESULT CDisplayConfiguration::Set() {
  error_.Clear(DISPLAY_CONFIG_SET_FAILED, DISPLAY_CONFIG_DISPLAYS_EMPTY,
               DISPLAY_CONFIG_NO_ACTIVE_DISPLAY, DISPLAY_CONFIG_UNKNOWN_COLLAGE_LAYOUT,
               DISPLAY_CONFIG_TOO_MANY_DISPLAYS);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  ConfigurationRecord record{};
  BuildResult result = kBuildNone;
  // With no Displays array ever stored the proposal is empty.
  OVRA_TRY(BuildConfigurationRecord(accessor.Get(),
                                    {displays_.get(), is_collage_, primary_, collage_.Existing()},
                                    &record, &result));
  // The builder's results serve directly as error bits, so their values must agree with
  // DISPLAY_CONFIG_ERROR_CODES. GetSupportedModesInConfigFor relies on the same for its own codes.
  // A result does not stop the call as long as displays were built.
  if (result != kBuildNone) error_.Add(static_cast<DISPLAY_CONFIG_ERROR_CODES>(result));
  // An empty proposal never reaches the driver; the client finds the reason in the error bits.
  if (record.display_count == 0) return S_OK;

  const ULONG count = record.display_count;
  // One entry with a nonzero left or top is enough to keep the rectangles as built.
  bool all_at_origin = true;
  for (ULONG i = 0; i < count; ++i)
    if (record.entries[i].left != 0 || record.entries[i].top != 0) all_at_origin = false;
  if (all_at_origin) {
    // Without positions the driver lays the secondary displays out itself.
    for (ULONG i = 0; i < count; ++i) {
      // The primary keeps its size. With two 1920 by 1080 entries at 0,0 the second goes out with
      // right and bottom 0.
      if (record.entries[i].display_number == 1) continue;
      record.entries[i].right = 0;
      record.entries[i].bottom = 0;
    }
  }
  // A refusal by call or by status sets the same bit, and the method still returns S_OK.
  if (FAILED(accessor->SetDisplayConfig(&record)) || record.header.status != 0) {
    error_.Add(DISPLAY_CONFIG_SET_FAILED);
  }
  return S_OK;
}

HRESULT CDisplayConfiguration::get_SupportedConfigList(SAFEARRAY** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  error_.Clear(DISPLAY_CONFIG_SUPPORTED_LIST_FAILED);
  ComPtr<IDIAccessor> accessor;
  OVRA_TRY(AcquireDIAccessor(&accessor));
  SupportedConfigReply reply{};
  if (FAILED(accessor->GetSupportedConfigList(&reply))) {
    return error_.Add(DISPLAY_CONFIG_SUPPORTED_LIST_FAILED);
  }
  // A failed conversion looks to the client like a driver refusal: a null list and the bit.
  if (FAILED(BuildSupportedConfigList(reply, list))) {
    *list = nullptr;
    error_.Add(DISPLAY_CONFIG_SUPPORTED_LIST_FAILED);
  }
  return S_OK;
}

}  // namespace ovra
