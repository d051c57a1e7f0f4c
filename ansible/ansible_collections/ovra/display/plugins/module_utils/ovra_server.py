# -*- coding: utf-8 -*-
# The ovra.display modules' common ground on the managed host: the ovra binding,
# the session with the ovraSDK server, display IDs, and failures reported as a
# module reports them (a message with the Error bit names and what the server
# says, never a traceback).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import pwd
import sys
import traceback

try:
    import ovra
    OVRA_IMPORT_ERROR = None
except ImportError:
    ovra = None
    OVRA_IMPORT_ERROR = traceback.format_exc()

# Result codes of the binding that say the server is not there.
REGDB_E_CLASSNOTREG = 0x80040154
CO_E_SERVER_EXEC_FAILURE = 0x80080005
RPC_E_DISCONNECTED = 0x80010108
RPC_E_TIMEOUT = 0x8001011F
RPC_E_ACCESS_DENIED = 0x8001011B
RPC_E_VERSION_MISMATCH = 0x80010110

# The bit every display-taking object sets for a display that is not connected;
# it belongs to none of their enumerations.
INVALID_DISPLAY_BIT = 0x2000

class OvraFailure(Exception):
    """A failure the module reports: msg, and details returned beside it."""

    def __init__(self, msg, **details):
        super(OvraFailure, self).__init__(msg)
        self.msg = msg
        self.details = details


def _user():
    try:
        return pwd.getpwuid(os.geteuid()).pw_name
    except KeyError:
        return "uid %d" % os.geteuid()


def _home():
    return os.environ.get("OVRA_HOME") or "the default state folder (~/.local/state/ovra)"


def binding_missing():
    return OvraFailure(
        "the ovraSDK Python binding 'ovra' cannot be imported by %s on this host: install it "
        "there (pip install ./python from the ovraSDK sources, into the interpreter's "
        "environment or with --target DIR and PYTHONPATH=DIR in the task's environment)"
        % sys.executable, import_error=OVRA_IMPORT_ERROR.strip().splitlines()[-1])


def unreachable(error):
    """What to do about a server that is not there, from the binding's ComError."""
    hresult = error.hresult
    said = str(error)
    if hresult == REGDB_E_CLASSNOTREG:
        advice = ("the ovraSDK server is not registered for user %s on this host (OVRA_HOME: "
                  "%s); register it once as that user with 'ovraSDK /RegServerPerUser'"
                  % (_user(), _home()))
    elif hresult == CO_E_SERVER_EXEC_FAILURE:
        advice = ("the ovraSDK server registered for user %s could not be started or did not "
                  "answer; check that the registered executable exists (register it again with "
                  "'ovraSDK /RegServerPerUser') and read the server's log, ovraSDK.log in %s"
                  % (_user(), _home()))
    elif hresult == RPC_E_TIMEOUT:
        advice = "the ovraSDK server did not answer in time; 'ovractl status' shows what it does"
    elif hresult in (RPC_E_ACCESS_DENIED, RPC_E_VERSION_MISMATCH):
        advice = ("the ovraSDK server refused this client (OVRA_RUNTIME_DIR: %s)"
                  % (os.environ.get("OVRA_RUNTIME_DIR") or "default"))
    else:
        return None
    return OvraFailure("%s: %s" % (advice, said), hresult="0x%08X" % hresult)


def connect():
    """The root object Zendor; the server is started when needed."""
    if ovra is None:
        raise binding_missing()
    try:
        return ovra.Dispatch("Zendor")
    except ovra.ComError as error:
        raise unreachable(error) or OvraFailure("creating Zendor: %s" % error)


def new_object(name):
    """A new object of a registered class of the server ("DisplayConfigDetails")."""
    return ovra.Dispatch(name)


def call_reporting_in_error(method, *args):
    """Calls a method that returns its driver call's failure as well as setting
    its object's Error bits: the bits tell what failed, so that failure is not
    raised; one of reaching the server is."""
    try:
        method(*args)
    except ovra.ComError as error:
        if unreachable(error) is not None or error.hresult == RPC_E_DISCONNECTED:
            raise


def server_info():
    """The running server's facts: pid, machine profile, log, driver component,
    driver source and its last error lines; None when it cannot tell."""
    try:
        return ovra.server_info()
    except Exception:  # a report of a failure must not fail itself
        return None


def server_reports():
    """The server's last error lines ("the server reports: ..."), or ""."""
    info = server_info()
    if not info or not info["recent_errors"]:
        return ""
    text = "; the server reports: " + " | ".join(info["recent_errors"])
    if info["log"]:
        text += " (server log: %s)" % info["log"]
    return text


def error_names(mask, names=None):
    """The names of the bits an Error mask holds, lowest first: from the enumeration
    the binding gives the mask, else from the {bit: name} table; the not-connected
    bit by what it means and any other bit in hexadecimal."""
    value = int(mask)
    enumeration = getattr(mask, "enumeration", None)
    members = dict((int(m), m.name) for m in enumeration) if enumeration else {}
    members.update(names or {})
    listed = []
    bit = 1
    while bit <= value:
        if value & bit:
            if bit in members:
                listed.append(members[bit])
            elif bit == INVALID_DISPLAY_BIT:
                listed.append("0x2000 (display not connected)")
            else:
                listed.append("0x%X" % bit)
        bit <<= 1
    return listed


def check_error(obj, what, names=None):
    """Raises OvraFailure when obj.Error is not 0 after what ("ColorCurves.Set(0x30200)")."""
    mask = obj.Error
    if int(mask) == 0:
        return
    listed = error_names(mask, names)
    raise OvraFailure("%s failed: Error %d %s%s" % (what, int(mask), "|".join(listed),
                                                      server_reports()),
                      error=int(mask), error_names=listed)


def display_id(value, option="display"):
    """A display ID from an integer or a string in decimal or 0x hexadecimal."""
    if isinstance(value, bool):
        raise OvraFailure("%s: %r is not a display ID" % (option, value))
    if isinstance(value, int):
        number = value
    else:
        text = str(value).strip()
        try:
            number = int(text, 16) if text.lower().startswith("0x") else int(text, 10)
        except ValueError:
            raise OvraFailure("%s: %r is not a display ID (write 0x30200 or 197120)"
                              % (option, value))
    if not 0 < number <= 0xFFFFFFFF:
        raise OvraFailure("%s: %r is not a display ID" % (option, value))
    return number


def hex_id(number):
    return "0x%X" % number


def connected_displays(zendor):
    """{display ID: ConnectedDisplays entry}, in the driver's order."""
    display = zendor.Display
    entries = display.GetConnectedDisplays()
    if entries is None or int(display.Error) & 1:  # DISPLAY_GET_CONNECTED_DISPLAYS_FAILED
        check_error(display, "Display.GetConnectedDisplays()")
    return dict((entry.DisplayID, entry) for entry in entries or [])


def require_connected(connected, number, option="display"):
    if number not in connected:
        listed = ", ".join("%s (%s)" % (hex_id(n), e.DisplayModel) for n, e in connected.items())
        raise OvraFailure("%s: display %s is not connected to this host; connected: %s"
                          % (option, hex_id(number), listed or "none"))


def outcome(module, changed, name, before, after):
    """A module's result: changed, the state after under name, and with --diff the
    states before and after."""
    result = {"changed": changed, name: after}
    if module._diff:
        result["diff"] = {"before": before, "after": after}
    return result


def run(module, body):
    """Runs body(zendor) and exits the module with the dict it returns; any
    failure becomes fail_json with a message."""
    try:
        zendor = connect()
        result = body(zendor)
    except OvraFailure as failure:
        module.fail_json(msg=failure.msg, **failure.details)
    except Exception as error:  # pylint: disable=broad-except
        if ovra is not None and isinstance(error, ovra.ComError):
            failure = unreachable(error)
            if failure is None:
                failure = OvraFailure("%s%s" % (error, server_reports()),
                                      hresult="0x%08X" % error.hresult)
            module.fail_json(msg=failure.msg, **failure.details)
        module.fail_json(msg="%s: %s" % (type(error).__name__, error),
                         exception=traceback.format_exc())
    module.exit_json(**result)
