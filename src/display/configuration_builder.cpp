// The configuration record builder and the collage steps of a configuration's
// Set and Get; see configuration_builder.h.
#include "display/configuration_builder.h"

#include <array>
#include <vector>

#include "display/display_configuration.h"
#include "driver_abi/mode_codes.h"
#include "feature/feature_object.h"

namespace ovra {
namespace {

// Translates both ways between a desktop described by COM objects and the driver's
// ConfigurationRecord. Building runs in stages: the object array is read into counted pointers,
// elements with a display ID are selected, their number and sources choose the configuration type,
// each entry is filled, and a collage type then gets its bezel block and corrected size. The order
// matters, because the collage step starts from the size already filled into entry 0. A proposal
// that cannot be classified still returns S_OK and is reported through BuildResult, so a caller
// has to look at both. The way back rebuilds a matrix of bezel objects from a record.
enum class CollageLayout { kNeither, kHorizontal, kVertical };

// Elements of a one-dimensional object array as IDisplayConfigDetails, in index
// order. E_POINTER for a null element or one of another interface.
HRESULT ReadDetailsArray(SAFEARRAY* array, std::vector<ComPtr<IDisplayConfigDetails>>* details) {
  // A null array leaves `details` empty, which the builder then reports as kBuildDisplaysEmpty
  // rather than as a failure.
  if (!array) return S_OK;
  VARTYPE vt = VT_EMPTY;
  OVRA_TRY(SafeArrayGetVartype(array, &vt));
  // Both accepted types store interface pointers, so the elements can be read as IUnknown* below;
  // elements of another type would be misread as pointers.
  if (vt != VT_DISPATCH && vt != VT_UNKNOWN) return E_INVALIDARG;
  const ULONG count = SafeArrayElementCount(array);
  ArrayDataAccess data(array);
  OVRA_TRY(data.status());
  for (ULONG i = 0; i < count; ++i) {
    IUnknown* element = data.As<IUnknown*>()[i];
    if (!element) return E_POINTER;
    ComPtr<IDisplayConfigDetails> entry;
    // The query gives `entry` a counted reference of its own, so the collected details do not
    // depend on the array staying accessible after this function.
    if (FAILED(element->QueryInterface(IDisplayConfigDetails::kIid, entry.PutVoid()))) {
      return E_POINTER;
    }
    details->push_back(entry);
  }
  return S_OK;
}

// The collage matrix of `collage` (null when it has none); E_INVALIDARG when
// its elements are not objects. VT_UNKNOWN elements flagged as dispatch pass.
HRESULT ReadCollageMatrix(ICollageDetails* collage, OwnedSafeArray* matrix) {
  SAFEARRAY* raw = nullptr;
  OVRA_TRY(collage->get_ArrangeDisplaysInCollageMatrix(&raw));
  // Ownership is taken before the type is checked, so the array is released on the E_INVALIDARG
  // paths too.
  matrix->reset(raw);
  if (!raw) return S_OK;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(raw, &vt))) return E_INVALIDARG;
  const bool objects =
      vt == VT_DISPATCH || (vt == VT_UNKNOWN && (raw->fFeatures & FADF_DISPATCH) != 0);
  return objects ? S_OK : E_INVALIDARG;
}

// Extents of a two-dimensional array, first dimension first.
bool MatrixExtents(SAFEARRAY* matrix, ULONG* rows, ULONG* columns) {
  // Bounds are inclusive, hence the + 1: a dimension from 0 to 2 has 3 elements. The outputs are
  // meaningful only when the function returns true.
  if (!matrix || SafeArrayGetDim(matrix) != 2) return false;
  LONG lower = 0, upper = 0;
  if (FAILED(SafeArrayGetLBound(matrix, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(matrix, 1, &upper)))
    return false;
  *rows = static_cast<ULONG>(upper - lower + 1);
  if (FAILED(SafeArrayGetLBound(matrix, 2, &lower)) ||
      FAILED(SafeArrayGetUBound(matrix, 2, &upper)))
    return false;
  *columns = static_cast<ULONG>(upper - lower + 1);
  return true;
}

// Horizontal when the matrix has fewer rows than columns, vertical when more.
CollageLayout CollageLayoutOf(ICollageDetails* collage) {
  if (!collage) return CollageLayout::kNeither;
  SAFEARRAY* raw = nullptr;
  if (FAILED(collage->get_ArrangeDisplaysInCollageMatrix(&raw))) return CollageLayout::kNeither;
  OwnedSafeArray matrix(raw);
  ULONG rows = 0, columns = 0;
  // A square matrix has no direction: 1 x 3 is horizontal and 3 x 1 vertical, but 1 x 1 or 2 x 2
  // gives kNeither.
  if (!MatrixExtents(matrix.get(), &rows, &columns) || rows == columns)
    return CollageLayout::kNeither;
  return rows < columns ? CollageLayout::kHorizontal : CollageLayout::kVertical;
}

// Element (row, column) of the matrix counted from its lower bounds; null when
// outside it or empty.
ComPtr<ICollageBezelDetails> MatrixElement(SAFEARRAY* matrix, LONG row, LONG column) {
  ULONG rows = 0, columns = 0;
  if (!MatrixExtents(matrix, &rows, &columns)) return {};
  if (row >= static_cast<LONG>(rows) || column >= static_cast<LONG>(columns)) return {};
  LONG lower_row = 0, lower_column = 0;
  // Clients may create arrays that do not start at 0, so the zero-based position is shifted: in a
  // matrix whose bounds start at 1, element (0, 1) is read at index {1, 2}.
  SafeArrayGetLBound(matrix, 1, &lower_row);
  SafeArrayGetLBound(matrix, 2, &lower_column);
  const LONG index[2] = {lower_row + row, lower_column + column};
  IUnknown* element = nullptr;
  if (FAILED(SafeArrayGetElement(matrix, index, &element)) || !element) return {};
  // SafeArrayGetElement has already added a reference for the caller; Attach takes that one over
  // instead of adding a second, which would leak the object.
  ComPtr<IUnknown> owned = ComPtr<IUnknown>::Attach(element);
  ComPtr<ICollageBezelDetails> bezel;
  // The result of the query is not needed: an element of another interface leaves `bezel` null and
  // is treated like an empty cell.
  owned->QueryInterface(ICollageBezelDetails::kIid, bezel.PutVoid());
  return bezel;
}

// The shared or separate sources decide first, and the collage flag matters only when all of them
// are equal. Sources 0,0 give a clone or a collage, 0,1 an extended desktop; with three displays,
// 0,1,2 is extended and 0,0,1 returns type 0 without touching `*result`.
ULONG ConfigurationTypeFor(std::size_t count, const std::array<ULONG, 3>& sources, bool collage,
                           ICollageDetails* collage_details, BuildResult* result) {
  // Picks between two collage types by the shape of the matrix. With no collage object, no
  // readable matrix or a square one, it sets the layout bit and returns type 0.
  const auto collage_type = [&](ULONG horizontal, ULONG vertical) -> ULONG {
    switch (CollageLayoutOf(collage_details)) {
      case CollageLayout::kHorizontal:
        return horizontal;
      case CollageLayout::kVertical:
        return vertical;
      case CollageLayout::kNeither:
        break;
    }
    *result = kBuildUnknownCollageLayout;
    return 0;
  };
  switch (count) {
    case 1:
      return kConfigSingle;
    case 2:
      if (sources[0] != sources[1]) return kConfigExtended;
      if (!collage) return kConfigClone;
      return collage_type(kConfigCollageHorizontal, kConfigCollageVertical);
    case 3: {
      const bool all_equal = sources[0] == sources[1] && sources[1] == sources[2];
      const bool all_different =
          sources[0] != sources[1] && sources[1] != sources[2] && sources[0] != sources[2];
      if (all_different) return kConfigExtendedTriple;
      if (!all_equal) return 0;
      if (!collage) return kConfigCloneTriple;
      return collage_type(kConfigCollageHorizontalTriple, kConfigCollageVerticalTriple);
    }
    // A count of zero ends here: the array had elements, but each of them had display ID 0 and was
    // skipped.
    default:
      *result = kBuildNoActiveDisplay;
      return 0;
  }
}

// One selected element's entry: source, display, mode, rotation, scaling and,
// outside a collage, its rectangle and display number.
HRESULT FillEntry(IDisplayConfigDetails* details, ULONG source, ULONG display_id, bool collage_type,
                  ULONG primary, ConfigurationEntry* entry) {
  entry->source_index = source;
  entry->display_id = display_id;
  // An entry without a mode leaves its mode fields zero: the driver then picks
  // the display's preferred mode. The server's own details object is asked
  // without get_Mode, which would create a mode in it.
  ComPtr<IDisplayBasicModeDetails> mode;
  if (const auto* own = dynamic_cast<const CDisplayConfigDetails*>(details)) {
    mode = ComPtr<IDisplayBasicModeDetails>(own->ExistingMode());
  } else {
    // A foreign object may succeed without giving a mode, which is handled like a missing one; a
    // failing call ends the build.
    OVRA_TRY(details->get_Mode(mode.Put()));
  }
  if (mode) {
    ULONG width = 0, height = 0, refresh = 0;
    VARIANT_BOOL interlaced = VARIANT_FALSE;
    MODE_BPP bpp = BPP_32_BIT;
    OVRA_TRY(mode->get_ResolutionSourceX(&width));
    OVRA_TRY(mode->get_ResolutionSourceY(&height));
    OVRA_TRY(mode->get_RefreshRate(&refresh));
    OVRA_TRY(mode->get_IsInterlaced(&interlaced));
    OVRA_TRY(mode->get_ColorBPP(&bpp));
    entry->width = static_cast<USHORT>(width);
    entry->height = static_cast<USHORT>(height);
    entry->refresh_rate = static_cast<USHORT>(refresh);
    entry->scan_type = interlaced == VARIANT_TRUE ? kScanTypeInterlaced : kScanTypeProgressive;
    entry->color_depth = static_cast<USHORT>(RecordColorDepthFromModeBpp(static_cast<ULONG>(bpp)));
  }
  MODE_ROTATION rotation = Landscape;
  // Unlike the mode, an unreadable rotation or scaling does not end the build; the default is set
  // again in case the failing call changed the variable.
  if (FAILED(details->get_Rotation(&rotation))) rotation = Landscape;
  MODE_SCALING scaling = Maintain_Display_Scaling;
  if (FAILED(details->get_Scaling(&scaling))) scaling = Maintain_Display_Scaling;
  entry->rotation =
      static_cast<USHORT>(RecordRotationFromModeRotation(static_cast<ULONG>(rotation)));
  entry->scaling = static_cast<USHORT>(RecordScalingFromModeScaling(static_cast<ULONG>(scaling)));
  // The custom percentages are read only for this scaling; otherwise the two fields keep the zeros
  // of the caller's record.
  if (scaling == Custom_Scaling) {
    ULONG x = 0, y = 0;
    OVRA_TRY(details->get_CustomScalingX(&x));
    OVRA_TRY(details->get_CustomScalingY(&y));
    entry->custom_scaling_x = static_cast<USHORT>(x);
    entry->custom_scaling_y = static_cast<USHORT>(y);
  }
  // The right and bottom edges are exclusive: a 1920 wide display at x = 1920 gets left 1920 and
  // right 3840. Without a mode the size is zero, so the rectangle is empty. Collage entries get
  // their display number from CollageStep instead.
  if (!collage_type) {
    LONG x = 0, y = 0;
    OVRA_TRY(details->get_PositionX(&x));
    OVRA_TRY(details->get_PositionY(&y));
    entry->left = x;
    entry->top = y;
    entry->right = x + static_cast<LONG>(entry->width.Get());
    entry->bottom = y + static_cast<LONG>(entry->height.Get());
    // Every display but the primary gets 2 here; with three displays BuildConfigurationRecord
    // renumbers the second of them to 3 afterwards.
    entry->display_number = display_id == primary ? 1u : 2u;
  }
  return S_OK;
}

// The collage block, display numbers and bezel-corrected sizes of a collage type.
HRESULT CollageStep(IDIAccessor* accessor, ICollageDetails* collage, ConfigurationRecord* record) {
  const ULONG type = record->configuration_type;
  const ULONG count = record->display_count;
  CollageRecord& block = record->collage;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // If the state cannot be read, `enabled` stays false and the collage counts as switched off. The
  // size calculation further down runs in either case.
  collage->get_IsEnabled(&enabled);
  if (enabled == VARIANT_TRUE) {
    block.enabled = 1;
    OwnedSafeArray matrix;
    OVRA_TRY(ReadCollageMatrix(collage, &matrix));
    if (matrix) {
      // The direction comes from the type already chosen, so the record's type and its orientation
      // agree.
      const bool horizontal = (type & kCollageHorizontalMask) != 0;
      block.orientation = horizontal ? kCollageOrientationHorizontal : kCollageOrientationVertical;
      VARIANT_BOOL bezel_correction = VARIANT_FALSE;
      collage->get_BezelCorrectionEnable(&bezel_correction);
      // Only the first row or the first column is walked. Positions outside the matrix and empty
      // cells come back null and are skipped.
      for (LONG k = 0; k < static_cast<LONG>(kMaxConfigDisplays); ++k) {
        auto bezel =
            horizontal ? MatrixElement(matrix.get(), 0, k) : MatrixElement(matrix.get(), k, 0);
        if (!bezel) continue;
        ULONG index = 0;
        OVRA_TRY(bezel->get_IndexInDisplaysArray(&index));
        // `k` is the place in the matrix, `index` the one the bezel object names. Bezels are
        // stored by `index`, and only for 0 and 1: three displays in a line have two gaps between
        // them.
        if (bezel_correction == VARIANT_TRUE && index < 2) {
          block.bezel_correction = 1;
          ULONG correction = 0, max_x = 0, max_y = 0;
          OVRA_TRY(horizontal ? bezel->get_RightBezelCorrectionValue(&correction)
                              : bezel->get_BottomBezelCorrectionValue(&correction));
          OVRA_TRY(bezel->get_MaxBezelX(&max_x));
          OVRA_TRY(bezel->get_MaxBezelY(&max_y));
          CollageBezelEntry& gap = block.bezels[index];
          (horizontal ? gap.right_correction : gap.bottom_correction) = correction;
          gap.max_bezel_x = max_x;
          gap.max_bezel_y = max_y;
        }
        // The entry at matrix place k is numbered after the index found there: indices 2, 0, 1
        // give the entries the numbers 3, 1, 2. Both limits keep the write inside the selected
        // entries.
        if (index < kMaxConfigDisplays && static_cast<ULONG>(k) < count) {
          record->entries[static_cast<std::size_t>(k)].display_number = index + 1;
        }
      }
    }
  }

  // The desktop widens by the new bezels and loses the ones the driver has now.
  USHORT current_right = 0, current_bottom = 0, new_right = 0, new_bottom = 0;
  // A line of `count` displays has count - 1 gaps, so two displays use bezel 0 and three use
  // bezels 0 and 1.
  for (ULONG gap = 0; gap + 1 < count && gap < block.bezels.size(); ++gap) {
    CollageBezelEntry& bezel = block.bezels[gap];
    // Corrections are cut to their maximum before they are summed. A maximum left at 0 therefore
    // turns the correction into 0 as well.
    if (bezel.right_correction > bezel.max_bezel_x)
      bezel.right_correction = bezel.max_bezel_x.Get();
    if (bezel.bottom_correction > bezel.max_bezel_y)
      bezel.bottom_correction = bezel.max_bezel_y.Get();
    // The record is zeroed anew for each gap, so a call that fills nothing in adds nothing to the
    // current totals.
    ConfigurationRecord current{};
    accessor->GetDisplayConfig(&current);
    current_right =
        static_cast<USHORT>(current_right + current.collage.bezels[gap].right_correction);
    current_bottom =
        static_cast<USHORT>(current_bottom + current.collage.bezels[gap].bottom_correction);
    new_right = static_cast<USHORT>(new_right + bezel.right_correction);
    new_bottom = static_cast<USHORT>(new_bottom + bezel.bottom_correction);
  }
  // The current bezels are taken off even when correction is being switched off. With an entry
  // width of 3880, a current bezel of 40 and a new one of 60, the result is 3900 with correction
  // and 3840 without.
  const bool correcting = block.bezel_correction == 1;
  const USHORT width =
      static_cast<USHORT>(record->entries[0].width - current_right + (correcting ? new_right : 0));
  const USHORT height = static_cast<USHORT>(record->entries[0].height - current_bottom +
                                            (correcting ? new_bottom : 0));
  // All displays of a collage share one source, so each entry gets the same size, derived from
  // entry 0.
  for (ULONG i = 0; i < count; ++i) {
    record->entries[i].width = width;
    record->entries[i].height = height;
  }
  return S_OK;
}

}  // namespace

// S_OK alone does not promise a usable record: `*result` may carry a bit, or the type may be 0.
// After a failure the record can be partly filled.
HRESULT BuildConfigurationRecord(IDIAccessor* accessor, const ProposedConfiguration& proposal,
                                 ConfigurationRecord* record, BuildResult* result) {
  *result = kBuildNone;
  std::vector<ComPtr<IDisplayConfigDetails>> elements;
  OVRA_TRY(ReadDetailsArray(proposal.displays, &elements));
  if (elements.empty()) {
    *result = kBuildDisplaysEmpty;
    return S_OK;
  }
  // `details` is a plain pointer; the reference is held by `elements`, which must stay alive and
  // unchanged while `selected` is in use.
  struct Selected {
    IDisplayConfigDetails* details;
    ULONG display_id;
    ULONG source;
  };
  std::vector<Selected> selected;
  for (const auto& element : elements) {
    ULONG display_id = 0;
    OVRA_TRY(element->get_DisplayID(&display_id));
    // Elements without a display ID are passed over and do not count toward the limit checked
    // next.
    if (display_id == 0) continue;
    if (selected.size() == kMaxConfigDisplays) {
      *result = kBuildTooManyDisplays;
      record->display_count = 0;
      return S_OK;
    }
    ULONG source = 0;
    OVRA_TRY(element->get_SourceID(&source));
    selected.push_back({element.Get(), display_id, source});
  }
  record->display_count = static_cast<ULONG>(selected.size());
  // Unused places stay 0, which is harmless because ConfigurationTypeFor compares only as many
  // sources as there are displays.
  std::array<ULONG, 3> sources{};
  for (std::size_t i = 0; i < selected.size(); ++i) sources[i] = selected[i].source;
  const ULONG type = ConfigurationTypeFor(selected.size(), sources, proposal.collage,
                                          proposal.collage_details, result);
  record->configuration_type = type;
  for (std::size_t j = 0; j < selected.size(); ++j) {
    OVRA_TRY(FillEntry(selected[j].details, selected[j].source, selected[j].display_id,
                       IsCollageType(type), proposal.primary_display_id, &record->entries[j]));
  }
  // A collage type is chosen only after a matrix was read from the collage object, so the pointer
  // is not null here. The entries must be filled before this step, since it adjusts their sizes.
  if (IsCollageType(type)) OVRA_TRY(CollageStep(accessor, proposal.collage_details, record));
  // Makes the numbers distinct: with the primary in the middle, 2, 1, 2 becomes 2, 1, 3. Numbers
  // that already differ, such as a collage's 3, 1, 2, are left as they are.
  if (selected.size() == 3) {
    bool second_seen = false;
    for (auto& entry : record->entries) {
      if (entry.display_number != 2) continue;
      if (second_seen) entry.display_number = 3;
      second_seen = true;
    }
  }
  return S_OK;
}

// Expects the record of a collage type: any type without a horizontal bit is laid out as a column.
HRESULT LoadCollageFromRecord(const ConfigurationRecord& record, ICollageDetails* collage) {
  const ULONG type = record.configuration_type;
  const bool horizontal = (type & kCollageHorizontalMask) != 0;
  const ULONG count = DisplayCountForType(type);
  SAFEARRAYBOUND bounds[2];
  // Horizontal: 1 x N (one row); vertical: N x 1.
  bounds[0] = {horizontal ? 1 : count, 0};
  bounds[1] = {horizontal ? count : 1, 0};
  OwnedSafeArray matrix(SafeArrayCreate(VT_DISPATCH, 2, bounds));
  if (!matrix) return E_OUTOFMEMORY;
  for (ULONG k = 0; k < count; ++k) {
    ComPtr<ICollageBezelDetails> bezel;
    OVRA_TRY(CreateChildObject(ClassIdOf("CollageBezelDetails"), &bezel));
    OVRA_TRY(bezel->put_IndexInDisplaysArray(k));
    // There can be fewer bezel entries than displays, since the last display has no gap after it;
    // such an object gets only its index.
    if (k < record.collage.bezels.size()) {
      const CollageBezelEntry& entry = record.collage.bezels[k];
      if (horizontal) {
        OVRA_TRY(bezel->put_RightBezelCorrectionValue(entry.right_correction));
        OVRA_TRY(bezel->put_MaxBezelX(entry.max_bezel_x));
      } else {
        OVRA_TRY(bezel->put_BottomBezelCorrectionValue(entry.bottom_correction));
        OVRA_TRY(bezel->put_MaxBezelY(entry.max_bezel_y));
      }
    }
    const LONG index[2] = {horizontal ? 0 : static_cast<LONG>(k),
                           horizontal ? static_cast<LONG>(k) : 0};
    // The array adds its own reference to the element, so `bezel` can release its one at the end
    // of the pass. The cast picks the IDispatch pointer that a VT_DISPATCH array must hold.
    OVRA_TRY(SafeArrayPutElement(matrix.get(), index, static_cast<IDispatch*>(bezel.Get())));
  }
  // The array stays owned by `matrix` and is released on return.
  OVRA_TRY(collage->put_ArrangeDisplaysInCollageMatrix(matrix.get()));
  return collage->put_BezelCorrectionEnable(record.collage.bezel_correction == 1 ? VARIANT_TRUE
                                                                                 : VARIANT_FALSE);
}

}  // namespace ovra
