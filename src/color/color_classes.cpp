// The creators of the desktop color: curves, gamma tables, hue and saturation, gamut, matrix,
// post-processing classes.
#include "color/color_classes.h"

#include "color/color_curves.h"
#include "color/custom_matrix.h"
#include "color/display_color.h"
#include "color/gamma_lut.h"
#include "color/gamut.h"
#include "color/hue_saturation.h"
#include "color/output_format.h"
#include "color/post_processing.h"

namespace ovra {

namespace {
// Maps class names to the functions that create the desktop color objects, and ColorClassCreators
// exposes the table as a span. The names are lookup keys: CColorCurves names its children with the
// same strings, such as "DisplayBrightness", through ClassIdOf, so a renamed row must be renamed
// there too. A new color class needs a row here and the include of its header.
constexpr ClassCreatorRow kColorClasses[] = {
    {"DisplayColor", &CreateComInstance<CDisplayColor>},
    {"ColorCurves", &CreateComInstance<CColorCurves>},
    {"DisplayBrightness", &CreateComInstance<CDisplayBrightness>},
    {"DisplayContrast", &CreateComInstance<CDisplayContrast>},
    {"DisplayGamma", &CreateComInstance<CDisplayGamma>},
    {"DisplayGammaLUT", &CreateComInstance<CDisplayGammaLUT>},
    {"Hue", &CreateComInstance<CHue>},
    {"Saturation", &CreateComInstance<CSaturation>},
    {"WideGamut", &CreateComInstance<CWideGamut>},
    {"NarrowGamut", &CreateComInstance<CNarrowGamut>},
    {"xvYCC", &CreateComInstance<CxvYCC>},
    {"YCbCr", &CreateComInstance<CYCbCr>},
    {"CustomMatrix", &CreateComInstance<CCustomMatrix>},
    {"DisplayPostProcessing", &CreateComInstance<CDisplayPostProcessing>},
    {"AmbientColorControl", &CreateComInstance<CAmbientColorControl>},
    {"CustomLUT", &CreateComInstance<CCustomLUT>},
    {"ColorCorrection", &CreateComInstance<CColorCorrection>},
    {"DisplaySharpness", &CreateComInstance<CDisplaySharpness>},
};
}  // namespace

// The table has static storage, so the span stays valid after the return, and its length follows
// the rows.
std::span<const ClassCreatorRow> ColorClassCreators() { return kColorClasses; }

}  // namespace ovra
