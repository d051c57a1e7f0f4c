// The dispatch maps of the video root, the video quality shapes and the quality
// container (its rows from the family table), and the video piece of the type
// library.
#include "api/video.h"

#include "api/library_piece.h"

namespace ovra {

OVRA_DISPATCH_MAP(IVideo, OVRA_DISPATCH_ROWS(OVRA_IVIDEO_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IVideoSwitch, OVRA_DISPATCH_ROWS(OVRA_IVIDEOSWITCH_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IVideoSwitchPropertiesFirst,
                         OVRA_DISPATCH_ROWS(OVRA_IVIDEOSWITCHPROPERTIESFIRST_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IVideoModeAndLevel, OVRA_DISPATCH_ROWS(OVRA_IVIDEOMODEANDLEVEL_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IVideoReductionModeAndLevel,
                         OVRA_DISPATCH_ROWS(OVRA_IVIDEOREDUCTIONMODEANDLEVEL_MEMBERS));

OVRA_FAMILY_DISPATCH_MAP(IVideoEnhancement, OVRA_DISPATCH_ROWS(OVRA_IVIDEOENHANCEMENT_MEMBERS));

// Every member's binding, once, in this unit.
#define OVRA_VIDEO_QUALITY_BINDING(Shape, Interface, ...) OVRA_DISPATCH_MAP_INSTANCE(Interface);
OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_BINDING)
#undef OVRA_VIDEO_QUALITY_BINDING

// The container's property of each row.
#define OVRA_VIDEO_QUALITY_PROPERTY_ROWS(Shape, Interface, Iid, Dispid, Property, Getter, Putter, \
                                         ...)                                                     \
  PropGet<&IVideoQuality::Getter>(Dispid, #Property),                                             \
      PropPut<&IVideoQuality::Putter>(Dispid, #Property, Arg(#Property)),
OVRA_DISPATCH_MAP(IVideoQuality, OVRA_DISPATCH_ROWS(OVRA_IVIDEOQUALITY_MEMBERS)
                                     OVRA_VIDEO_QUALITY_TABLE(OVRA_VIDEO_QUALITY_PROPERTY_ROWS)
                                         OVRA_DISPATCH_ROWS(OVRA_IVIDEOQUALITY_STATUS_MEMBERS));
#undef OVRA_VIDEO_QUALITY_PROPERTY_ROWS

void AddVideoColorPiece(TypeLibrary& library);
// Declared by hand and not through a header, so a definition with a different parameter type goes
// unnoticed until linking.
void AddVideoScalingAndGamutPiece(TypeLibrary& library);

void AddVideoPiece(TypeLibrary& library) {
  AddInterfaces<IVideo, IVideoQuality>(library);
  ForEachFamilyRow<VideoQualityTable>(
      [&]<class Row>() { AddInterfaces<typename Row::Interface>(library); });
  AddEnumerations<VIDEO_ERROR_CODES, VIDEO_QUALITY_ERROR_CODES, DEFAULT_FEATURE_VALUE,
                  FEATURE_SETTINGS, NOISE_REDUCTION_FEATURE_SETTINGS>(library);
  AddVideoColorPiece(library);
  AddVideoScalingAndGamutPiece(library);
}

}  // namespace ovra
