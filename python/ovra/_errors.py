"""ComError: a failure with its HRESULT."""

import os

from . import _typelib

S_OK = 0
E_NOTIMPL = 0x80004001
E_INVALIDARG = 0x80070057
E_ACCESSDENIED = 0x80070005
REGDB_E_CLASSNOTREG = 0x80040154
CO_E_SERVER_EXEC_FAILURE = 0x80080005
CO_E_OBJNOTCONNECTED = 0x800401FD
RPC_E_DISCONNECTED = 0x80010108
RPC_E_INVALID_DATA = 0x8001010F
RPC_E_TIMEOUT = 0x8001011F
RPC_E_ACCESS_DENIED = 0x8001011B
RPC_E_VERSION_MISMATCH = 0x80010110
DISP_E_EXCEPTION = 0x80020009
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_PARAMNOTFOUND = 0x80020004
DISP_E_OVERFLOW = 0x8002000A
DISP_E_BADPARAMCOUNT = 0x8002000E


class ComError(Exception):
    """A failed call: hresult (unsigned, 0x80004003), name ("E_POINTER"), the
    member it came from ("IDisplay.GetEDID") and what the server said."""

    def __init__(self, hresult, member="", description=""):
        hresult &= 0xFFFFFFFF
        super().__init__(_format(hresult, member, description))
        # After the base: AttributeError's own initialiser clears a name.
        self.hresult = hresult
        self.name = _typelib.hresult_name(hresult)
        self.member = member
        self.description = description

    def __str__(self):
        return _format(self.hresult, self.member, self.description)

    def __reduce__(self):
        return (type(self), (self.hresult, self.member, self.description))


class UnknownMemberError(ComError, AttributeError):
    """No member of that name (DISP_E_UNKNOWNNAME); also an AttributeError, so
    hasattr() and getattr(obj, name, default) work."""

    def __init__(self, member, description=""):
        super().__init__(DISP_E_UNKNOWNNAME, member, description)


def _format(hresult, member, description):
    text = "0x%08X" % hresult
    name = _typelib.hresult_name(hresult)
    if name:
        text += " " + name
    if member:
        text += " (%s)" % member
    if description:
        text += ": " + description
    return text


def failed(hr):
    return hr & 0x80000000 != 0


ERROR_CANTREAD = 0x800703F4


def home_access_problem(home):
    """What keeps this user from reading $OVRA_HOME or its registry store, as
    ovractl says it, or None. Without this a store that cannot be read looks
    like a server that is not registered."""
    for path, wanted in ((home, os.R_OK | os.X_OK), (os.path.join(home, "registry.db"), os.R_OK)):
        try:
            os.stat(path)
        except PermissionError:
            return _permission_denied(path)
        except OSError:
            return None
        if not os.access(path, wanted):
            return _permission_denied(path)
    return None


def _permission_denied(path):
    return ("permission denied: %s ($OVRA_HOME) cannot be read by this user; give it back to "
            "this user or point OVRA_HOME elsewhere" % path)
