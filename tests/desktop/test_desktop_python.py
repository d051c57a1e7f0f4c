"""The Python binding against the real server with the Linux driver component
on Xorg with the dummy driver: clone and extend, a custom mode added, set and
removed, gamma lowered and read back, and monitor power, each checked with
xrandr as well."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "python"))

import ovra  # noqa: E402
from ovra.constants import MONITOR_OFF, MONITOR_ON  # noqa: E402

FIRST, SECOND = 0x30F00, 0x30F01  # DUMMY0 and DUMMY1
XORG_CONFIG = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
"""


def missing_package():
    for path, package in (("/usr/bin/Xorg", "xserver-xorg-core"),
                          ("/usr/lib/xorg/modules/drivers/dummy_drv.so", "xserver-xorg-video-dummy"),
                          ("/usr/bin/xrandr", "x11-xserver-utils")):
        if not os.path.exists(path):
            return package
    return None


@pytest.fixture
def xorg(tmp_path):
    """Xorg with the dummy driver on a display of its own, DUMMY1 plugged in."""
    package = missing_package()
    if package:
        pytest.skip(f"not tested: {package} is not installed")
    (tmp_path / "xorg.conf").write_text(XORG_CONFIG)
    ready_read, ready_write = os.pipe()
    with open(tmp_path / "xorg.out", "w") as out:
        server = subprocess.Popen(
            ["/usr/bin/Xorg", "-displayfd", str(ready_write), "-config", str(tmp_path / "xorg.conf"),
             "-logfile", str(tmp_path / "xorg.log"), "-noreset", "-nolisten", "tcp", "-novtswitch"],
            stdout=out, stderr=subprocess.STDOUT, pass_fds=(ready_write,))
    os.close(ready_write)
    try:
        with os.fdopen(ready_read) as ready:
            number = ready.readline().strip()
        assert number, "Xorg did not start:\n" + (tmp_path / "xorg.out").read_text()
        display = ":" + number
        for step in (["--newmode", "640x480-plugged", "25.175", "640", "656", "752", "800", "480", "490",
                      "492", "525", "-hsync", "-vsync"],
                     ["--addmode", "DUMMY1", "640x480-plugged"],
                     ["--output", "DUMMY1", "--mode", "640x480-plugged", "--right-of", "DUMMY0"], []):
            subprocess.run(["xrandr", "-display", display] + step, check=True, timeout=30)
        yield display
    finally:
        server.terminate()
        server.wait(timeout=10)


@pytest.fixture
def zendor(xorg, tmp_path, monkeypatch):
    """The server registered with the Linux component for this X display."""
    home, runtime = tmp_path / "home", tmp_path / "run"
    home.mkdir(mode=0o700)
    runtime.mkdir(mode=0o700)
    for name, value in (("OVRA_HOME", home), ("OVRA_RUNTIME_DIR", runtime), ("DISPLAY", xorg),
                        ("OVRA_SESSION_BACKEND", "x11")):
        monkeypatch.setenv(name, str(value))
    for name in ("OVRA_MACHINE", "OVRA_LINUX_ROOT", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        monkeypatch.delenv(name, raising=False)
    subprocess.run([os.environ["OVRA_SERVER_EXECUTABLE"], "/RegServerPerUser", "/Driver:linux"], check=True,
                   timeout=60)
    ovra.disconnect()
    try:
        yield ovra.Dispatch("Zendor")
    finally:
        ovra.shutdown()
        ovra.disconnect()


def xrandr(display):
    """Each output's geometry, current mode name, modes and gamma from `xrandr --verbose`."""
    text = subprocess.run(["xrandr", "-display", display, "--verbose"], check=True, capture_output=True,
                          text=True, timeout=30).stdout
    outputs, current = {}, None
    for line in text.splitlines():
        head = re.match(r"^(\S+) (connected|disconnected)( primary)?(?: (\d+)x(\d+)\+(\d+)\+(\d+))?", line)
        if head and not line.startswith("Screen"):
            current = outputs.setdefault(head.group(1), {"primary": bool(head.group(3)), "modes": [], "mode": None,
                                                         "geometry": None, "gamma": None})
            if head.group(4):
                current["geometry"] = tuple(int(head.group(i)) for i in range(4, 8))
        elif current is not None and re.match(r"^  \S+ \(0x", line):
            name = line.split()[0]
            current["modes"].append(name)
            if "*current" in line:
                current["mode"] = name
        elif current is not None and line.strip().startswith("Gamma:"):
            current["gamma"] = line.split()[1]
    return outputs


def test_clone_and_extend(zendor, xorg):
    config = zendor.Display.Configuration
    config.Get()
    displays = config.Displays
    assert [d.DisplayID for d in displays] == [FIRST, SECOND]
    displays[1].SourceID = 0
    displays[1].PositionX = 0
    for d in displays:
        d.Mode.ResolutionSourceX, d.Mode.ResolutionSourceY = 640, 480
    config.Set()
    assert config.Error == 0
    seen = xrandr(xorg)
    assert seen["DUMMY0"]["geometry"] == seen["DUMMY1"]["geometry"] == (640, 480, 0, 0)

    config.Get()
    displays = config.Displays
    assert displays[1].SourceID == 0
    displays[1].SourceID = 1
    displays[0].Mode.ResolutionSourceX, displays[0].Mode.ResolutionSourceY = 1024, 768
    displays[1].PositionX = 1024
    config.Set()
    assert config.Error == 0
    seen = xrandr(xorg)
    assert seen["DUMMY0"]["geometry"] == (1024, 768, 0, 0)
    assert seen["DUMMY1"]["geometry"] == (640, 480, 1024, 0)
    assert seen["DUMMY0"]["primary"]


def test_custom_mode_added_set_and_removed(zendor, xorg):
    modes = zendor.Display.ModeList
    basic = ovra.Dispatch("DisplayBasicModeDetails")
    basic.ResolutionSourceX, basic.ResolutionSourceY, basic.RefreshRate = 1280, 720, 60
    custom = ovra.Dispatch("DisplayCustomMode")
    custom.ModeDetails = basic
    modes.AddCustomMode(FIRST, custom, False)
    assert modes.Error == 0
    assert "1280x720@60-custom" in xrandr(xorg)["DUMMY0"]["modes"]
    listed = modes.GetCustomModes(FIRST, 2)
    assert [(m.ResolutionSourceX, m.ResolutionSourceY, m.RefreshRate) for m in listed] == [(1280, 720, 60)]

    config = zendor.Display.Configuration
    config.Get()
    first = config.Displays[0]
    config.Displays = [first]
    first.Mode.ResolutionSourceX, first.Mode.ResolutionSourceY, first.Mode.RefreshRate = 1280, 720, 60
    config.Set()
    assert config.Error == 0
    seen = xrandr(xorg)
    assert seen["DUMMY0"]["mode"] == "1280x720@60-custom"
    assert seen["DUMMY1"]["geometry"] is None

    first.Mode.ResolutionSourceX, first.Mode.ResolutionSourceY = 1024, 768
    config.Set()
    assert config.Error == 0
    modes.RemoveCustomModes(FIRST, listed)
    assert modes.Error == 0
    assert list(modes.GetCustomModes(FIRST, 2)) == []
    assert "1280x720@60-custom" not in xrandr(xorg)["DUMMY0"]["modes"]


def test_gamma_lowered_and_read_back(zendor, xorg):
    curves = zendor.Display.Color.Curves
    curves.Get(SECOND)
    for channel in ("Red", "Green", "Blue"):
        setattr(curves.Brightness, channel, 0)
        setattr(curves.Contrast, channel, 50)
        setattr(curves.Gamma, channel, 50)
    curves.Set(SECOND)
    assert curves.Error == 0
    seen = xrandr(xorg)
    assert seen["DUMMY1"]["gamma"] == "2.0:2.0:2.0"
    assert seen["DUMMY0"]["gamma"] == "1.0:1.0:1.0"
    table = curves.CustomLookUpTable
    table.Get(SECOND)
    assert table.Error == 0
    red = list(table.Red)
    assert len(red) == 256 and red[0] == 0
    assert abs(red[128] - 65280 * (128 / 255) ** 2) < 300


def test_monitor_power_without_dpms_is_refused(zendor, xorg):
    display = zendor.Display
    display.SetMonitorPowerState(FIRST, MONITOR_OFF)
    assert display.Error == 2048
    assert display.GetMonitorPowerState(FIRST) == MONITOR_ON
    log = (pathlib.Path(os.environ["OVRA_HOME"]) / "ovraSDK.log").read_text()
    assert f"operation 68 write: not supported: the X server {xorg} offers no DPMS" in log
    assert xrandr(xorg)["DUMMY0"]["geometry"] == (1024, 768, 0, 0)
