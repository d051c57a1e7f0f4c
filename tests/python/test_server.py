"""The binding against the real server: activation, members by name, values,
failures and references."""

import gc
import os
import pathlib
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading

import pytest

import conftest
import ovra
from ovra import _client, _connection, _wire
from ovra.constants import MONITOR_OFF, MONITOR_ON, MONITOR_POWER_STATE, OVRA_DISPLAYTYPE_HDMI

HDMI = 0x30200


def test_dispatch_starts_the_registered_server_once(registered):
    assert ovra.server_pid() == 0
    first = ovra.Dispatch("Zendor")
    pid = ovra.server_pid()
    assert pid > 0
    second = ovra.Dispatch("Zendor")
    assert ovra.server_pid() == pid
    assert ovra.interface_name(first) == ovra.interface_name(second) == "IZendor"


def test_a_second_process_finds_the_running_server(zendor):
    code = ("import ovra; z = ovra.Dispatch('Zendor'); print(ovra.server_pid(), "
            "z.Display.Error)")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                         text=True, timeout=60, env=dict(os.environ, PYTHONPATH=ovra.__path__[0]
                                                         + "/..")).stdout.split()
    assert out == [str(ovra.server_pid()), "0"]


def test_properties_methods_and_enumerations(zendor):
    display = zendor.Display
    assert display.Error == 0
    assert display.GetMonitorPowerState(HDMI) == MONITOR_ON
    display.SetMonitorPowerState(HDMI, MONITOR_OFF)
    state = display.GetMonitorPowerState(HDMI)
    assert state is MONITOR_POWER_STATE.MONITOR_OFF and state.name == "MONITOR_OFF"
    # Keywords by parameter name, in any order and letter case.
    display.SetMonitorPowerState(epowerstate=MONITOR_ON, DisplayID=HDMI)
    assert display.GetMonitorPowerState(DisplayID=HDMI) == MONITOR_ON
    # Names are matched without regard to case, as automation does.
    assert zendor.display.error == 0


def test_records_with_arrays_come_whole(zendor):
    supported = zendor.Display.Configuration.SupportedConfigList
    collage = [c for c in supported if c.IsCollage]
    assert [c.collageType.name for c in collage] == ["HORIZONTAL", "VERTICAL"]
    assert [(p.SourceID, p.DisplayID) for p in collage[0].suppConfig] == [(0, HDMI), (0, 0x30300)]


def test_values_cross_as_python_types(zendor):
    display = zendor.Display
    edid = display.GetEDID(HDMI, 0)
    assert isinstance(edid, bytes) and len(edid) == 128
    assert edid[:8] == bytes.fromhex("00ffffffffffff00")
    displays = display.GetConnectedDisplays()
    assert isinstance(displays, list) and len(displays) == 3
    hdmi = [d for d in displays if d.DisplayID == HDMI][0]
    assert hdmi.DisplayType == OVRA_DISPLAYTYPE_HDMI
    assert isinstance(hdmi.DisplayModel, str) and hdmi.DisplayModel
    # A list of objects goes back as an array of objects.
    utilities = zendor.Utilities
    assert utilities.GetCount(displays) == 3
    second = utilities.GetElementFromSafeArrayAt(1, displays)
    assert second == displays[1]
    # A failed read: the Error mask says so, the array is null.
    assert display.GetEDID(1, 0) is None
    assert display.Error != 0


def test_members_and_completion(zendor):
    display = zendor.Display
    names = dir(display)
    assert {"GetEDID", "SetMonitorPowerState", "Error", "Color"} <= set(names)
    assert dir(zendor) == ["D3D", "Display", "Information", "Power", "Utilities", "Video"]
    rows = ovra.members(display)
    assert (5, "method", "GetEDID([in] unsigned long DisplayID, [in] unsigned long BlockNumber)"
            " -> SAFEARRAY(unsigned char)") in rows
    assert (3, "propget", "Error() -> unsigned long (DISPLAY_ERROR_CODES)") in rows
    assert "GetEDID" in display.GetEDID.__doc__
    info = zendor.Information
    assert ovra.interface_name(info) == "IInformation"
    assert isinstance(info.GetChipset(), int)


@pytest.mark.parametrize("action, code, member", [
    (lambda z: z.Display.Colour, "DISP_E_UNKNOWNNAME", "IDisplay.Colour"),
    (lambda z: setattr(z.Display, "Error", 1), "DISP_E_MEMBERNOTFOUND",
     "IDisplay.Error is read-only"),
    (lambda z: z.D3D.Error, "E_POINTER", "ID3D.Error"),
    (lambda z: z.Display.GetEDID("x", 0), "DISP_E_TYPEMISMATCH",
     "argument 1 of IDisplay.GetEDID"),
    (lambda z: ovra.Dispatch("NoSuchClass"), "REGDB_E_CLASSNOTREG", "NoSuchClass"),
])
def test_failures_carry_the_hresult_its_name_and_the_member(zendor, action, code, member):
    with pytest.raises(ovra.ComError) as caught:
        action(zendor)
    assert caught.value.name == code
    assert caught.value.member == member
    assert caught.value.hresult == {v: k for k, v in ovra._typelib.HRESULT_NAMES.items()}[code]
    assert code in str(caught.value)


def test_an_unknown_member_is_also_an_attribute_error(zendor):
    assert not hasattr(zendor.Display, "Colour")
    assert getattr(zendor, "Nothing", 5) == 5


@pytest.mark.parametrize("call, message", [
    (lambda d: d.GetEDID(HDMI), "missing argument 'BlockNumber'"),
    (lambda d: d.GetEDID(HDMI, 0, 1), "takes 2 arguments, 3 given"),
    (lambda d: d.GetEDID(HDMI, Block=0), "has no parameter 'Block'"),
    (lambda d: d.GetEDID(HDMI, DisplayID=HDMI), "got parameter 'DisplayID' twice"),
    (lambda d: d.GetEDID(1 << 70, 0), "does not fit in 64 bits"),
])
def test_a_call_of_the_wrong_shape_is_a_type_error(zendor, call, message):
    with pytest.raises((TypeError, OverflowError), match=message):
        call(zendor.Display)


def test_references_are_released_when_the_proxy_goes_away(zendor):
    session = _client.current_session()
    information = zendor.Information
    ref = information._ref
    assert zendor.Information is information  # one proxy per reference
    del information
    gc.collect()
    assert ref not in session.proxies
    # The release goes out before the next request; the server forgot the reference.
    stale = _client.Object(session, ref)
    object.__setattr__(stale, "_counts", 0)
    with pytest.raises(ovra.ComError) as caught:
        stale.Error
    assert caught.value.name == "CO_E_OBJNOTCONNECTED"
    assert zendor.Information.Error == 0  # a fresh one works


def test_server_level_controls(zendor):
    lines = ovra.status_lines()
    assert any("Ready for clients" in line for line in lines)
    ovra.notify("device-change")
    ovra.notify("display-change")
    with pytest.raises(ValueError):
        ovra.notify("reboot")
    pid = ovra.server_pid()
    assert ovra.shutdown(wait=15)
    assert ovra.server_pid() == 0
    assert not ovra.shutdown()  # nothing left to end
    with pytest.raises(ovra.ComError) as caught:
        zendor.Display
    assert caught.value.name == "RPC_E_DISCONNECTED"
    assert pid > 0


def test_an_unregistered_class_is_not_started(isolated, registry_template):
    home, _ = isolated
    # No registry store at all, then one in which the server was unregistered.
    for unregister in (False, True):
        if unregister:
            for path in registry_template.iterdir():
                shutil.copy2(path, home / path.name)
            subprocess.run([conftest.server_executable(), "/UnregServerPerUser"], check=True,
                           timeout=60, capture_output=True)
        with pytest.raises(ovra.ComError) as caught:
            ovra.Dispatch("Zendor")
        assert caught.value.name == "REGDB_E_CLASSNOTREG"
        assert caught.value.description.endswith(
            "has no local server registered" + ("" if unregister else " (no registry store at %s)"
                                                % (home / "registry.db"))
            + "; register the server for this user with 'ovraSDK /RegServerPerUser'")


def test_server_info_tells_the_running_servers_facts(zendor):
    info = ovra.server_info()
    assert info["pid"] == ovra.server_pid()
    assert info["version"] == ovra.__version__
    assert info["machine_profile"] == "" and info["driver_source"] == ""
    assert "Simulated" in info["driver_component"]
    assert info["log"].endswith("ovraSDK.log") and info["recent_errors"] == []
    assert info["started"] > 0


def test_releases_ride_with_the_next_request(zendor):
    connection = _client.current_session().connection
    objects = [zendor.Display.Color, zendor.Information, zendor.Display.ModeList]
    refs = {o._ref for o in objects}
    before = connection.frames_sent
    del objects
    gc.collect()
    assert connection.frames_sent == before and len(connection.releases) >= len(refs)
    assert zendor.Display.Error == 0  # one frame: the releases, then the call
    assert connection.frames_sent == before + 2  # Display, then its Error
    assert not refs & {ref for ref, _ in connection.releases}
    session = _client.current_session()
    for ref in refs:
        stale = _client.Object(session, ref)
        object.__setattr__(stale, "_counts", 0)
        with pytest.raises(ovra.ComError) as caught:
            stale.Error
        assert caught.value.name == "CO_E_OBJNOTCONNECTED"


def test_a_runtime_directory_open_to_others_is_refused(registered):
    _, runtime = registered
    runtime.chmod(0o755)
    try:
        with pytest.raises(ovra.ComError) as caught:
            ovra.Dispatch("Zendor")
        assert "its mode is 0755, not 0700" in caught.value.description
    finally:
        runtime.chmod(0o700)


def test_a_server_that_cannot_start_is_reported(registered):
    home, _ = registered
    fake = home / "not-a-server"
    fake.write_text("#!/bin/sh\nexit 7\n")
    fake.chmod(0o755)
    clsid = ovra._typelib.class_id("Zendor")
    db = sqlite3.connect(str(home / "registry.db"))
    with db:
        db.execute("UPDATE registry_values SET data = ? WHERE folded = 'serverexecutable'",
                   (str(fake).encode() + b"\0",))
    db.close()
    with pytest.raises(ovra.ComError) as caught:
        ovra.Dispatch("Zendor")
    assert caught.value.name == "CO_E_SERVER_EXEC_FAILURE"
    assert "exit status 7" in caught.value.description
    assert clsid.startswith("{")


def test_a_started_server_gets_its_readiness_socket(registered, monkeypatch):
    # A server that ends without listening: it is reported at once, not at the
    # start timeout, and it found the readiness socket where it looks for it.
    home, _ = registered
    seen = home / "seen"
    fake = home / "not-a-server"
    fake.write_text('#!/bin/sh\necho "$OVRA_READY_FD $(readlink /proc/self/fd/3)" > %s\nexit 7\n'
                    % seen)
    fake.chmod(0o755)
    db = sqlite3.connect(str(home / "registry.db"))
    with db:
        db.execute("UPDATE registry_values SET data = ? WHERE folded = 'serverexecutable'",
                   (str(fake).encode() + b"\0",))
    db.close()
    monkeypatch.setenv("OVRA_READY_FD", "0")  # a stray value is not passed on
    with pytest.raises(ovra.ComError) as caught:
        ovra._activation.connect(str(fake), start_timeout=30)
    assert "exit status 7" in caught.value.description
    ready_fd, target = seen.read_text().split()
    assert ready_fd == "3"
    assert target.startswith("socket:")


@pytest.mark.skipif(os.geteuid() != 0, reason="needs another user to run the peer")
def test_a_socket_served_by_another_user_is_not_talked_to():
    directory = pathlib.Path(tempfile.mkdtemp())
    os.chown(directory, 65534, 65534)
    path = directory / "ovraSDK.sock"
    peer = subprocess.Popen(
        [sys.executable, "-c", "import socket, sys, time; s = socket.socket(socket.AF_UNIX); "
         "s.bind(sys.argv[1]); s.listen(); print(flush=True); c, _ = s.accept(); time.sleep(5)",
         str(path)], user=65534, group=65534, stdout=subprocess.PIPE)
    try:
        peer.stdout.readline()
        with pytest.raises(ovra.ComError) as caught:
            _connection.Connection.open(str(path))
        assert caught.value.name == "RPC_E_ACCESS_DENIED"
        assert "does not belong to this user" in caught.value.description
    finally:
        peer.kill()
        peer.wait()
        shutil.rmtree(directory)


def test_a_peer_that_does_not_speak_the_protocol_is_refused(tmp_path):
    path = str(tmp_path / "ovraSDK.sock")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(path)
    listener.listen()
    def answer():
        conn, _ = listener.accept()
        conn.sendall(_wire.frame(_wire.HELLO, 0, b"\x4f\x56\x52\x41\x02\x00\x01\x00\x00\x00"))
        conn.recv(100)
        conn.close()

    thread = threading.Thread(target=answer)
    thread.start()
    with pytest.raises(ovra.ComError) as caught:
        _connection.Connection.open(path)
    thread.join()
    listener.close()
    assert caught.value.name == "RPC_E_VERSION_MISMATCH"


def test_error_masks_print_with_the_names_of_their_codes(registered, tmp_path, monkeypatch):
    # The power plan's first read fails, so its Error has a bit to show.
    profile = tmp_path / "machine.json"
    profile.write_text('{"displays": [{"connector": "internal", "preferredMode": {"width": 1920, '
                       '"height": 1080, "refreshRate": 60}}], '
                       '"faults": [{"operation": 66, "call": "read", "times": 1}]}')
    monkeypatch.setenv("OVRA_MACHINE", str(profile))
    zendor = ovra.Dispatch("Zendor")
    plan = zendor.Power.PowerPlan
    with pytest.raises(ovra.ComError):
        plan.Get(ovra.constants.PowerStateAC)
    curves = zendor.Display.Color.Curves
    curves.Get(1)  # no such display
    stabilization = zendor.Video.Quality.ImageStabilization  # not on this machine
    stabilization.Get()
    rows = [
        (plan.Error, "1 POWER_PLAN_GET_FAILED"),
        (curves.Error, "32 CURVES_INVALID_DISPLAY_ID"),
        (stabilization.Error, "16384 VIDEO_QUALITY_IS_NOT_SUPPORTED"),
        (zendor.Display.Error, "0"),
    ]
    for error, text in rows:
        assert isinstance(error, ovra.ErrorMask) and str(error) == text
    assert plan.Error.enumeration is ovra.constants.POWER_PLAN_ERROR_CODES
    # An Error whose bits the type library has no enumeration for is a plain number.
    assert type(zendor.Display.VirtualDisplay.Error) is int


def test_read_all_reads_whole_paths_in_one_frame_as_one_by_one(zendor):
    connection = _client.current_session().connection
    display = zendor.Display
    modes = display.ModeList.GetSupportedModesFor(HDMI)
    fields = ("ResolutionSourceX", "ResolutionSourceY", "RefreshRate", "IsInterlaced",
              "ColorBPP")
    reads = [(mode, "BasicModeDetails." + field) for mode in modes for field in fields]
    reads.append((display, "Color.Curves.Error"))
    one_by_one = [_read(obj, path) for obj, path in reads]  # fetches every description
    before = connection.frames_sent
    assert ovra.read_all(reads) == one_by_one
    assert connection.frames_sent - before <= 2  # the batch, and releases posted ahead
    assert ovra.read_all([]) == []
    # The first failure is raised, as one by one: here an object the server does not hold.
    stale = _client.Object(_client.current_session(), 0x7FFFFFFF)
    object.__setattr__(stale, "_counts", 0)
    object.__setattr__(stale, "_type", display._info())
    with pytest.raises(ovra.ComError) as caught:
        ovra.read_all([(display, "Error"), (stale, "Error"), (display, "Color.Curves.Error")])
    assert caught.value.name == "CO_E_OBJNOTCONNECTED"


def _read(obj, path):
    for name in path.split("."):
        obj = getattr(obj, name)
    return obj
