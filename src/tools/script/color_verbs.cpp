// gamma and brightness on a display's desktop color curves
// (Display.Color.Curves: Get(ID), change the channels, Set(ID)).
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tools/script/verbs.h"

namespace ovra::script {
namespace {

using Channels = std::array<double, 3>;
// Reads or changes one curve of a display through script statements on a session variable named
// curves. Both verbs go through one routine, and a constant per verb supplies the child object,
// the scale and the limits. Operands are checked in full before the first statement runs. Then the
// curves are fetched and, for a change, written channel by channel and applied with Set. Whatever
// was asked, the values printed are read from the curves object after its latest Get. The channel
// names here also fix the order of the values: index 0 is red, 1 green and 2 blue.
constexpr std::array<std::string_view, 3> kChannels = {"Red", "Green", "Blue"};

// A scale above 1 does more than multiply: it also selects R:G:B input, two decimals in the output
// and the DoublePrecision step. Another kind with such a scale would get all of these.
struct CurveKind {
  std::string_view verb;
  std::string_view child;   // Brightness, Gamma
  double scale;             // gamma is held in hundredths
  double minimum, maximum;  // as the user writes it
};
// The limits apply before scaling, so a gamma of 5.0 is accepted and stored as 500.
constexpr CurveKind kGamma{"gamma", "Gamma", 100.0, 0.4, 5.0};
constexpr CurveKind kBrightness{"brightness", "Brightness", 1.0, -60, 100};

std::string Number(double value, bool hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, hundredths ? "%.2f" : "%.0f", value);
  return text;
}

// "1.0:0.9:0.8" or "1.0"; false for anything else.
bool ParseChannels(const std::string& text, Channels* channels) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string part =
        text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    double value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it cannot use, so the end check rejects "1.0x", and
    // an empty part rejects "1.0:" and "::". The finite check is needed because from_chars accepts
    // "inf" and "nan".
    if (ec != std::errc() || end != part.data() + part.size() || part.empty() ||
        !std::isfinite(value))
      return false;
    values.push_back(value);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // A single value stands for all three channels: "0.9" becomes 0.9, 0.9, 0.9. Two values, or more
  // than three, fail the next test.
  if (values.size() == 1) values.assign(3, values[0]);
  if (values.size() != 3) return false;
  std::copy(values.begin(), values.end(), channels->begin());
  return true;
}

bool ReadChannels(CommandContext& context, const CurveKind& kind, Channels* channels,
                  EvalError* error) {
  // Divides by the scale that the write multiplied by, so a stored 90 reads as gamma 0.90. If a
  // later channel fails, the earlier ones are already overwritten, so the caller must not use
  // them.
  for (std::size_t i = 0; i < 3; ++i) {
    double value = 0;
    if (!context.RunNumber("curves." + std::string(kind.child) + "." + std::string(kChannels[i]),
                           &value, error)) {
      return false;
    }
    (*channels)[i] = value / kind.scale;
  }
  return true;
}

// The curves' Error mask; false with a message when it is not 0.
bool CurvesOk(CommandContext& context, EvalError* error) {
  Value mask;
  // A Get or Set that ran without an error can still have left bits in this mask, so it is read
  // after the call and before the curves are used.
  if (!context.Run("curves.Error", &mask, error)) return false;
  Variant number;
  VariantChangeType(number.Get(), mask.variant.Get(), 0, VT_UI4);
  if (number->ulVal == 0) return true;
  *error = CommandContext::Plain(
      "Display.Color.Curves.Error = " + FormatValue(mask, OutputFormat::kText) +
          context.ServerProblems(),
      E_FAIL);
  return false;
}

int CurveVerb(CommandContext& context, const VerbArgs& args, const CurveKind& kind) {
  const std::string verb(kind.verb);
  if (args.operands.empty() || args.operands.size() > 2) {
    return context.Usage(verb + " takes a display ID and, to change it, " +
                         (kind.scale > 1 ? "R:G:B" : "a value"));
  }
  ULONG id = 0;
  if (!ParseDisplayId(args.operands[0], &id)) {
    return context.Usage(verb + ": '" + args.operands[0] +
                         "' is not a display ID (0x30200 or 197120)");
  }
  Channels wanted{};
  const bool change = args.operands.size() == 2;
  if (change) {
    // ParseChannels would accept "10:20:30" for brightness too; the search for a colon keeps that
    // verb to one number.
    if (!ParseChannels(args.operands[1], &wanted) ||
        (kind.scale == 1 && args.operands[1].find(':') != std::string::npos)) {
      return context.Usage(verb + ": '" + args.operands[1] + "' is not " +
                           (kind.scale > 1 ? "R:G:B (1.0:0.9:0.8) or one gamma" : "a number"));
    }
    // All three channels are checked before anything is sent, so an out-of-range value leaves the
    // display as it was. Both limits are themselves allowed.
    for (double value : wanted) {
      if (value < kind.minimum || value > kind.maximum) {
        return context.Usage(verb + ": " + args.operands[1] + " is outside " +
                             Number(kind.minimum, kind.scale > 1) + " to " +
                             Number(kind.maximum, kind.scale > 1));
      }
    }
  }
  const std::string what = verb + " " + HexId(id);
  EvalError error;
  const std::string get = "curves.Get(" + std::to_string(id) + ")";
  // The order matters: the first statement binds the variable that the later ones name, Get fills
  // it for this display, and the mask then tells whether that worked. The chain stops at the first
  // failure.
  if (!context.Run("curves = Display.Color.Curves", &error) || !context.Run(get, &error) ||
      !CurvesOk(context, &error)) {
    return context.Failed(what, error);
  }
  if (change) {
    // Gamma in hundredths: double precision on, as it starts.
    if (kind.scale > 1 && !context.Run("curves.Gamma.DoublePrecision = true", &error))
      return context.Failed(what, error);
    for (std::size_t i = 0; i < 3; ++i) {
      // Rounding rather than truncating matters because decimal fractions are inexact in binary:
      // 0.57 * 100 comes out just under 57, and a plain cast would store 56.
      const long stored = std::lround(wanted[i] * kind.scale);
      const std::string target =
          "curves." + std::string(kind.child) + "." + std::string(kChannels[i]);
      if (!context.Run(target + " = " + std::to_string(stored), &error))
        return context.Failed(what, error);
    }
    // The second Get replaces the values assigned above with those the server reports, so the
    // output shows what took effect and not an echo of the operand.
    if (!context.Run("curves.Set(" + std::to_string(id) + ")", &error) ||
        !CurvesOk(context, &error) || !context.Run(get, &error)) {
      return context.Failed(what, error);
    }
  }
  Channels now{};
  if (!ReadChannels(context, kind, &now, &error)) return context.Failed(what, error);
  const bool hundredths = kind.scale > 1;
  if (context.Json()) {
    // JSON names each channel even when all are equal, so a reader can rely on one shape.
    context.out() << "{\"id\": " << id << ", \"" << verb
                  << "\": {\"red\": " << Number(now[0], hundredths)
                  << ", \"green\": " << Number(now[1], hundredths)
                  << ", \"blue\": " << Number(now[2], hundredths) << "}}\n";
  } else if (now[0] == now[1] && now[1] == now[2]) {
    // Equal channels shrink to one number, in a form the verb takes back as its operand.
    context.out() << verb << ": " << Number(now[0], hundredths) << "\n";
  } else {
    context.out() << verb << ": " << Number(now[0], hundredths) << ":" << Number(now[1], hundredths)
                  << ":" << Number(now[2], hundredths) << "\n";
  }
  return kExitOk;
}

}  // namespace

int GammaVerb(CommandContext& context, const VerbArgs& args) {
  return CurveVerb(context, args, kGamma);
}
int BrightnessVerb(CommandContext& context, const VerbArgs& args) {
  return CurveVerb(context, args, kBrightness);
}

}  // namespace ovra::script
