"""What the binding prints and says, as ovractl does: objects by their
interface, enumeration values by their names, masks in one form, a state
folder this user cannot read named as such, and the registry's word on a class
the running server does not serve."""

import os
import subprocess
import sys

import pytest

import ovra
from ovra.constants import MONITOR_ON, MONITOR_POWER_STATE

MONITOR = 0x30300


def test_objects_print_their_interface(zendor):
    assert repr(zendor.Display) == "<ovra IDisplay>"
    assert repr(zendor.Display.Color.Curves) == "<ovra IColorCurves>"


def test_enumeration_values_print_their_name(zendor):
    state = zendor.Display.GetMonitorPowerState(MONITOR)
    assert state == MONITOR_ON and isinstance(state, MONITOR_POWER_STATE)
    assert str(state) == "MONITOR_ON" and "%s" % state == "MONITOR_ON" and f"{state}" == "MONITOR_ON"
    # A format of its own formats the number.
    assert f"{state:d}" == "1" and "%d" % state == "1"


def test_the_not_connected_bit_is_named_in_every_mask(zendor):
    aux = zendor.Display.DataChannel.Aux
    aux.DeviceID = 1
    aux.Read()
    assert str(aux.Error) == "8192 DISPLAY_INVALID_DISPLAY_ID"


@pytest.mark.skipif(not hasattr(os, "geteuid"), reason="POSIX users")
def test_an_unreadable_home_says_permission_denied(registered, tmp_path):
    home, runtime = registered
    script = ("import ovra\n"
              "try:\n    ovra.Dispatch('Zendor')\n"
              "except ovra.ComError as e:\n    print(e)\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    command = [sys.executable, "-c", script]
    if os.geteuid() == 0:
        # root reads everything: ask as a user the folder is closed to.
        os.chmod(home, 0o700)
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
    else:
        os.chmod(home, 0)
    try:
        result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=60)
    finally:
        os.chmod(home, 0o700)
    assert "0x800703F4 ERROR_CANTREAD: permission denied: %s ($OVRA_HOME)" % home in result.stdout, \
        result.stdout + result.stderr


def test_a_running_server_is_asked_before_the_registry(registered):
    home, _ = registered
    ovra.Dispatch("Zendor")
    ovra.disconnect()
    # With the server running, a store that went away does not matter...
    store = home / "registry.db"
    store.rename(home / "registry.db.away")
    try:
        assert repr(ovra.Dispatch("Zendor")) == "<ovra IZendor>"
        # ...but a class the server does not serve still gets the registry's word on it.
        with pytest.raises(ovra.ComError) as raised:
            ovra.Dispatch("{7E0C1B2A-4D3F-4A5B-8C6D-0E1F2A3B4C10}")
        assert raised.value.hresult == 0x80040154
        assert "ovraSDK /RegServerPerUser" in str(raised.value)
    finally:
        (home / "registry.db.away").rename(store)
