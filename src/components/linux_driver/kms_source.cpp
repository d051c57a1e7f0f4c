// KMS read through libdrm; see kms_source.h.
#include "components/linux_driver/kms_source.h"

#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstring>

#include "components/linux_driver/device_access.h"
#include "components/linux_driver/drm_tree.h"
#include "components/linux_driver/kernel_files.h"

namespace ovra::linux_driver {
namespace {

// Turns a card's current mode-setting state into KmsConnector records. ReadCard opens the device
// node, walks the connectors libdrm reports, converts their modes with ModeOf and has ReadScanout
// add the mode and position in use. Values are copied out before each libdrm object is freed, so
// the records keep no pointers into them.
KmsMode ModeOf(const drmModeModeInfo& info) {
  KmsMode mode;
  mode.width = info.hdisplay;
  mode.height = info.vdisplay;
  mode.interlaced = (info.flags & DRM_MODE_FLAG_INTERLACE) != 0;
  mode.preferred = (info.type & DRM_MODE_TYPE_PREFERRED) != 0;
  KmsTiming& t = mode.timing;
  t.clock_khz = info.clock;
  t.hsync_start = info.hsync_start;
  t.hsync_end = info.hsync_end;
  t.htotal = info.htotal;
  t.vsync_start = info.vsync_start;
  t.vsync_end = info.vsync_end;
  t.vtotal = info.vtotal;
  t.hsync_positive = (info.flags & DRM_MODE_FLAG_PHSYNC) != 0;
  t.vsync_positive = (info.flags & DRM_MODE_FLAG_PVSYNC) != 0;
  t.double_scan = (info.flags & DRM_MODE_FLAG_DBLSCAN) != 0;
  // A zero vrefresh is worked out from the timing instead, so the clock, totals and double_scan
  // must be filled in before this point.
  mode.refresh_rate =
      info.vrefresh ? static_cast<std::uint16_t>(info.vrefresh) : RefreshRateOf(t, mode.interlaced);
  return mode;
}

// The CRTC that scans a connector out, through its current encoder.
void ReadScanout(int fd, const drmModeConnector& connector, KmsConnector& out) {
  // Each early return leaves `out.current` unset and the position at 0, which is how a connector
  // without a scanout shows.
  if (connector.encoder_id == 0) return;
  drmModeEncoder* encoder = drmModeGetEncoder(fd, connector.encoder_id);
  if (!encoder) return;
  // Copied first, because the encoder is freed before its CRTC is looked up.
  const std::uint32_t crtc_id = encoder->crtc_id;
  drmModeFreeEncoder(encoder);
  if (crtc_id == 0) return;
  drmModeCrtc* crtc = drmModeGetCrtc(fd, crtc_id);
  if (!crtc) return;
  if (crtc->mode_valid) {
    out.current = ModeOf(crtc->mode);
    out.x = static_cast<std::int32_t>(crtc->x);
    out.y = static_cast<std::int32_t>(crtc->y);
  }
  drmModeFreeCrtc(crtc);
}

class LibdrmKmsSource : public KmsSource {
 public:
  bool ReadCard(const std::filesystem::path& device, KmsCard& card, std::string& problem) override {
    // A regular file is let through to fail as no mode-setting device.
    int error = 0;
    int fd = OpenDeviceNode(device, O_RDWR, true, error);
    // Only a refused permission is worth a read-only retry; if that fails too, `error` holds the
    // second failure.
    if (fd < 0 && (error == EACCES || error == EPERM))
      fd = OpenDeviceNode(device, O_RDONLY, true, error);
    if (fd < 0) {
      problem = AccessProblem(DeviceKind::kDrmNode, device, error);
      return false;
    }
    drmModeRes* resources = drmModeGetResources(fd);
    if (!resources) {
      // Built before the close, which may overwrite errno.
      problem = "cannot read the KMS state of " + device.string() + ": " + std::strerror(errno) +
                " (not a mode-setting device)";
      ::close(fd);
      return false;
    }
    card.connectors.clear();
    for (int i = 0; i < resources->count_connectors; ++i) {
      // The current state only: a forced probe would disturb the displays.
      drmModeConnector* connector = drmModeGetConnectorCurrent(fd, resources->connectors[i]);
      // A connector that cannot be read is skipped, so a true result can come with fewer
      // connectors than the card lists.
      if (!connector) continue;
      const ConnectorType* type =
          FindConnectorType(static_cast<std::uint8_t>(connector->connector_type));
      if (type && connector->connector_type_id <= 0xFF) {
        KmsConnector out;
        out.label = ConnectorLabel({0, type, connector->connector_type_id});
        for (int m = 0; m < connector->count_modes; ++m)
          out.modes.push_back(ModeOf(connector->modes[m]));
        ReadScanout(fd, *connector, out);
        card.connectors.push_back(std::move(out));
      }
      drmModeFreeConnector(connector);
    }
    drmModeFreeResources(resources);
    ::close(fd);
    return true;
  }
};

}  // namespace

std::uint16_t RefreshRateOf(const KmsTiming& timing, bool interlaced) {
  unsigned long long total = static_cast<unsigned long long>(timing.htotal) * timing.vtotal;
  // Guards the division below against an unset timing.
  if (timing.clock_khz == 0 || total == 0) return 0;
  unsigned long long clock_mhz = timing.clock_khz * 1000000ull;  // the pixel clock in millihertz
  if (interlaced) clock_mhz *= 2;
  if (timing.double_scan) total *= 2;
  // Adding 500 rounds to the nearest Hz: 148352 kHz over 2200 x 1125 gives 59940 mHz, then 60440 /
  // 1000 = 60. Interlaced, 74250 kHz over the same totals is doubled to 60 fields.
  const unsigned long long rate = (clock_mhz / total + 500) / 1000;
  // Held at the type's maximum, since a plain cast would wrap to a small, plausible rate.
  return static_cast<std::uint16_t>(rate > 0xFFFF ? 0xFFFF : rate);
}

std::unique_ptr<KmsSource> MakeLibdrmKmsSource() { return std::make_unique<LibdrmKmsSource>(); }

}  // namespace ovra::linux_driver
