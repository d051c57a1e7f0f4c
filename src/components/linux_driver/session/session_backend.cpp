// The session types' own rules: gamma resampling, a timing's refresh rate,
// Wayland transforms as rotation and reflection bits.
#include "components/linux_driver/session/session_backend.h"

#include <algorithm>
#include <cmath>

namespace ovra::session {
namespace {

std::vector<std::uint16_t> ResampleChannel(const std::vector<std::uint16_t>& in, std::size_t size) {
  if (in.size() == size || in.empty()) return in.empty() ? std::vector<std::uint16_t>(size, 0) : in;
  std::vector<std::uint16_t> out(size);
  if (size == 1 || in.size() == 1) {
    for (auto& v : out) v = in.front();
    return out;
  }
  // Entry i sits at i/(size-1) of the curve, between two source entries.
  const double step = double(in.size() - 1) / double(size - 1);
  for (std::size_t i = 0; i < size; ++i) {
    const double at = double(i) * step;
    const std::size_t low = std::min<std::size_t>(static_cast<std::size_t>(at), in.size() - 2);
    const double t = at - double(low);
    const double v = double(in[low]) * (1.0 - t) + double(in[low + 1]) * t;
    out[i] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
  }
  return out;
}

}  // namespace

GammaRamp ResampleLinear(const GammaRamp& ramp, std::size_t size) {
  return {ResampleChannel(ramp.red, size), ResampleChannel(ramp.green, size),
          ResampleChannel(ramp.blue, size)};
}

double ModeTiming::RefreshHz() const {
  if (h_total == 0 || v_total == 0) return 0;
  const double hz = double(pixel_clock_khz) * 1000.0 / (double(h_total) * double(v_total));
  return interlaced ? hz * 2 : hz;
}

std::uint32_t TransformBitsOfWayland(std::int32_t transform) {
  static constexpr std::uint32_t kRotation[] = {kRotate0, kRotate90, kRotate180, kRotate270};
  return kRotation[transform & 3] | ((transform & 4) != 0 ? std::uint32_t{kReflectX} : 0u);
}

std::int32_t WaylandTransformOf(std::uint32_t bits) {
  int quarter = bits & kRotate90 ? 1 : bits & kRotate180 ? 2 : bits & kRotate270 ? 3 : 0;
  bool flip = (bits & kReflectX) != 0;
  // Reflect Y is reflect X turned by half a turn.
  if (bits & kReflectY) {
    flip = !flip;
    quarter = (quarter + 2) % 4;
  }
  return quarter + (flip ? 4 : 0);
}

}  // namespace ovra::session
