// The configuration record builder: turns a proposed desktop (the Displays
// array of IDisplayConfigDetails, the collage flag, the primary display and the
// collage object) into a ConfigurationRecord. The configuration object's Set
// and the mode list's GetSupportedModesInConfigFor share it.
#pragma once

#include "api/display_configuration.h"
#include "api/internal/di_accessor.h"

namespace ovra {

struct ProposedConfiguration {
  SAFEARRAY* displays = nullptr;  // null: treated as an empty array
  bool collage = false;
  ULONG primary_display_id = 0;
  ICollageDetails* collage_details = nullptr;  // may be null
};

// Why a proposal could not be classified; the same bits in the configuration's
// and the mode list's Error masks. kBuildNone also covers three displays of
// which exactly two share a source (type 0, no bit).
enum BuildResult : ULONG {
  kBuildNone = 0,
  kBuildDisplaysEmpty = 16,
  kBuildNoActiveDisplay = 32,
  kBuildUnknownCollageLayout = 64,
  kBuildTooManyDisplays = 128,
};

// Fills `record` (zeroed by the caller) and `*result`. The collage step of a
// collage type reads the collage state through the collage object and the
// current configuration once per bezel gap through `accessor`.
// E_POINTER for a null element of the array (or one that is no
// IDisplayConfigDetails); E_INVALIDARG for a collage matrix whose elements are
// not objects; other failures of reading the proposal's objects as they come.
HRESULT BuildConfigurationRecord(IDIAccessor* accessor, const ProposedConfiguration& proposal,
                                 ConfigurationRecord* record, BuildResult* result);

// The collage step of a configuration's Get: the matrix of CollageBezelDetails
// and the bezel switch of a collage record, put into `collage`.
HRESULT LoadCollageFromRecord(const ConfigurationRecord& record, ICollageDetails* collage);

}  // namespace ovra
