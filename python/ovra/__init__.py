"""Python binding of the ovraSDK local server.

    import ovra
    zendor = ovra.Dispatch("Zendor")          # starts the server when needed
    display = zendor.Display
    edid = display.GetEDID(0x30200, 0)        # bytes
    display.SetMonitorPowerState(0x30200, ovra.constants.MONITOR_OFF)

The binding speaks the server's wire protocol itself (standard library only).
"""

import struct as _struct
import time as _time

from . import _client, _connection, _errors, _typelib, _wire, constants
from ._client import Method, Object
from ._errors import ComError, UnknownMemberError
from ._typelib import ErrorMask
from ._wire import Record

__all__ = ["Dispatch", "ComError", "UnknownMemberError", "Record", "Object", "Method",
           "ErrorMask", "constants", "members", "interface_name", "read_all", "status_lines",
           "server_info",
           "notify",
           "shutdown", "server_pid", "disconnect", "set_timeout", "timeout"]
from ._version import __version__

_ROOT_CLASS = "Zendor"
_NOTIFICATIONS = {"device-change": 1, "display-change": 2}


def Dispatch(name):
    """A new object of a registered class ("Zendor", "DisplayConfigDetails", or a
    "{...}" CLSID), created in the local server; the server registered for the
    class in the registry store is started when none answers."""
    try:
        clsid = _typelib.class_id(name)
    except (LookupError, ValueError) as e:
        raise ComError(_errors.REGDB_E_CLASSNOTREG, name, str(e)) from None
    try:
        return _client.session(clsid).create(clsid)
    except ComError as e:
        if e.hresult != _errors.REGDB_E_CLASSNOTREG:
            raise
        # A running server that does not serve the class: the registry says how to register it.
        _client.registered_executable(clsid)
        raise


def members(obj):
    """The members of an object's interface as (dispid, kind, text) tuples, kind
    being "method", "propget", "propput" or "propputref"."""
    info = obj._info()
    if info is None:
        return []
    return [(m.dispid, _client.KIND_NAMES[m.kind], _client.format_member(m))
            for m in info.interface.members]


def read_all(reads):
    """The values of several property reads in one round trip: reads are
    (object, path) pairs, a path naming properties from the object on
    ("Error", "Color.Curves.Brightness.Red"). The server reads them in order,
    as one by one, and stops at the first that fails, which is raised. A path
    through an interface the connection has not met yet is read one by one
    (once: the next read_all of it is batched)."""
    reads = list(reads)
    if not reads:
        return []
    return reads[0][0]._session.read_paths(reads)


def interface_name(obj):
    """The name of an object's interface ("IDisplay")."""
    info = obj._info()
    return info.name if info else "IDispatch"


def _control(start):
    return _client.session(_typelib.class_id(_ROOT_CLASS) if start else None)


def status_lines():
    """The lines of the server's status window (starts the server when needed)."""
    reply = _control(True).call(_wire.GET_STATUS_LINES, b"", "GetStatusLines")
    try:
        r = _wire.Reader(reply)
        hr = r.i32()
        lines = [r.string() for _ in range(r.count(4, 1 << 20, "line"))]
        r.end()
    except _wire.WireError as e:
        raise ComError(_errors.RPC_E_INVALID_DATA, "GetStatusLines", str(e)) from None
    if _errors.failed(hr):
        raise ComError(hr, "GetStatusLines")
    return lines


def server_info():
    """The running server's facts (starts the server when needed), as a dict:
    "pid", "started" (seconds since the epoch), "machine_profile" (empty: the
    built-in machine), "log" (its log file), "driver_component",
    "driver_source" (what a driver component that reads no profile reads),
    "recent_errors" (its last error lines) and "version"."""
    reply = _control(True).call(_wire.GET_SERVER_INFO, b"", "GetServerInfo")
    try:
        r = _wire.Reader(reply)
        hr = r.i32()
        info = {"pid": r.u32(), "started": r.u64(), "machine_profile": r.string(),
                "log": r.string(), "driver_component": r.string(), "driver_source": r.string()}
        info["recent_errors"] = [r.string() for _ in range(r.count(4, 1 << 20, "line"))]
        info["version"] = r.string()
        r.end()
    except _wire.WireError as e:
        raise ComError(_errors.RPC_E_INVALID_DATA, "GetServerInfo", str(e)) from None
    if _errors.failed(hr):
        raise ComError(hr, "GetServerInfo")
    return info


def notify(what):
    """Delivers a "device-change" or "display-change" broadcast to the server's
    status window (starts the server when needed)."""
    code = _NOTIFICATIONS.get(what)
    if code is None:
        raise ValueError("notify takes 'device-change' or 'display-change', not %r" % (what,))
    _status(_control(True).call(_wire.NOTIFY, _struct.pack("<H", code), "Notify"), "Notify")


def shutdown(wait=10.0):
    """The status window's OK command: the server ends. Waits up to wait seconds
    for it to close the connection. False when no server was running."""
    try:
        connection = _control(False).connection
    except ComError as e:
        if e.hresult == _errors.RPC_E_DISCONNECTED:
            return False
        raise
    _status(connection.call(_wire.SHUTDOWN, b"", "Shutdown"), "Shutdown")
    deadline = _time.monotonic() + wait
    with connection.lock:
        try:
            while not connection.closed and _time.monotonic() < deadline:
                connection.sock.settimeout(max(0.01, deadline - _time.monotonic()))
                try:
                    connection.receive()
                except ComError:
                    break
        finally:
            connection.close()
    _client.disconnect()
    return True


def server_pid():
    """The process id of the running server (starts none): 0 when none answers."""
    try:
        return _control(False).connection.server_pid
    except ComError:
        return 0


def disconnect():
    """Drops the connection to the server; it releases every object this process held."""
    _client.disconnect()


def set_timeout(seconds):
    """How long each call waits for the server's answer, in seconds (default 30;
    None waits for ever), for this process's connection now and later ones. A call
    that runs out raises ComError RPC_E_TIMEOUT and the connection is closed; the
    next call connects anew."""
    _client.set_timeout(seconds)


def timeout():
    """The call timeout in seconds (None: for ever)."""
    return _client.timeout()


def _status(reply, what):
    hr = _connection.status_of(reply)
    if _errors.failed(hr):
        raise ComError(hr, what)

