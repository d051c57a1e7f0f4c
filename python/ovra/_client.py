"""Objects of the server as Python objects: the process's session, proxies with
attribute access by name, method calls and the type descriptions they use."""

import os
import struct
import threading
import weakref

from . import _activation, _connection, _typelib, _wire
from ._errors import (ComError, ERROR_CANTREAD, home_access_problem, UnknownMemberError, DISP_E_BADPARAMCOUNT, DISP_E_EXCEPTION,
                      DISP_E_MEMBERNOTFOUND, DISP_E_OVERFLOW, DISP_E_PARAMNOTFOUND,
                      DISP_E_TYPEMISMATCH, RPC_E_DISCONNECTED, RPC_E_INVALID_DATA, failed)

IID_IDISPATCH = "{00020400-0000-0000-C000-000000000046}"

_REFERENCE_REPLY = struct.Struct("<iQ")
# Invoke: ref, dispid, flags, lcid, argument count (and no named arguments).
_INVOKE_HEAD_ARGS = struct.Struct("<QiHII")
_INVOKE_HEAD = struct.Struct("<QiHIII")
# InvokeReply: hr, result vt ... arg_error, code, scode, source and description
# lengths, by-reference count.
_REPLY_HEAD = struct.Struct("<iH")
_REPLY_TAIL = struct.Struct("<IHiIII")
_SCALAR_REPLY_SIZE = {vt: 6 + st.size + _REPLY_TAIL.size
                      for vt, st in _wire.SCALAR_STRUCTS.items()}


class TypeInfo:
    """An interface description with its members by folded name: the per-type
    cache that lets a property get be one round trip."""

    def __init__(self, interface):
        self.interface = interface
        self.name = interface.name
        self.reads = {}   # folded name -> method or property get
        self.puts = {}    # folded name -> [put, putref]
        for m in interface.members:
            key = m.name.lower()
            m.label = "%s.%s" % (interface.name, m.name)
            retval = m.retval
            m.converts = retval is not None and ((retval.vt & ~_wire.VT_ARRAY) in (
                _wire.VT_USERDEFINED, _wire.VT_DISPATCH, _wire.VT_UNKNOWN) or (
                retval.vt == _wire.VT_UI4 and retval.type_name))
            if m.kind in (_wire.METHOD, _wire.PROPERTY_GET):
                if m.kind == _wire.METHOD or key not in self.reads:
                    self.reads[key] = m
            else:
                self.puts.setdefault(key, [None, None])[m.kind - _wire.PROPERTY_PUT] = m
        self.names = sorted({m.name for m in interface.members})
        # Exact spellings first, so the usual lookup folds nothing.
        self.reads.update({m.name: m for m in self.reads.values()})


class Session:
    """The process's connection, its proxies (one per reference) and the type cache."""

    def __init__(self, connection):
        self.connection = connection
        self.proxies = weakref.WeakValueDictionary()
        self.proxies_lock = threading.Lock()  # replies are decoded outside the call's lock
        self.types = {}          # IID -> TypeInfo
        self.types_by_name = {}  # interface name -> TypeInfo
        self.codec = _wire.VariantCodec(self.to_ref, self.from_ref, _typelib.record_by_guid)

    # ---- references

    def to_ref(self, value):
        if isinstance(value, Object):
            if value._session is not self:
                raise ComError(RPC_E_INVALID_DATA, description="the object belongs to another "
                               "connection to the server")
            return value._ref
        return None

    def from_ref(self, ref, vt=_wire.VT_DISPATCH, type_name=""):
        """The proxy of a reference the server sent, which carries one count."""
        if ref == 0:
            return None
        with self.proxies_lock:
            proxy = self.proxies.get(ref)
            if proxy is not None:
                object.__setattr__(proxy, "_counts", proxy._counts + 1)
                return proxy
            proxy = Object(self, ref)
            self.proxies[ref] = proxy
            return proxy

    def release(self, ref, count):
        self.connection.release(ref, count)

    # ---- requests

    def call(self, message_type, payload, what=""):
        return self.connection.call(message_type, payload, what)

    def create(self, clsid, iid=IID_IDISPATCH):
        w = _wire.Writer()
        w.guid(clsid)
        w.guid(iid)
        reply = self.call(_wire.CREATE_INSTANCE, w.bytes(), "creating " + clsid)
        return self.reference(reply, "creating " + clsid)

    def query_interface(self, obj, iid):
        w = _wire.Writer()
        w.u64(obj._ref)
        w.guid(iid)
        return self.reference(self.call(_wire.QUERY_INTERFACE, w.bytes()), "QueryInterface")

    def reference(self, reply, what):
        if len(reply) != _REFERENCE_REPLY.size:
            raise ComError(RPC_E_INVALID_DATA, what, "malformed reference reply")
        hr, ref = _REFERENCE_REPLY.unpack(reply)
        proxy = self.from_ref(ref)
        if failed(hr):
            raise ComError(hr, what)
        return proxy

    def type_of(self, obj):
        """The TypeInfo of an object, from its GetTypeInfo at first use; None when it
        gives none (then names go through GetIDsOfNames)."""
        w = _wire.Writer()
        w.u64(obj._ref)
        reply = self.call(_wire.GET_TYPE_INFO, w.bytes(), "GetTypeInfo")
        try:
            r = _wire.Reader(reply)
            hr = r.i32()
            interface = _wire.read_interface(r)
            r.end()
        except _wire.WireError as e:
            raise ComError(RPC_E_INVALID_DATA, "GetTypeInfo", str(e)) from None
        if failed(hr) or not interface.members:
            return None
        cached = self.types.get(interface.iid)
        if cached is None:
            cached = self.types[interface.iid] = TypeInfo(interface)
            self.types_by_name.setdefault(interface.name, cached)
        return cached

    def dispid_of(self, obj, name):
        w = _wire.Writer()
        w.u64(obj._ref)
        w.u32(_wire.LOCALE_USER_DEFAULT)
        w.u32(1)
        w.string(name)
        reply = self.call(_wire.GET_IDS_OF_NAMES, w.bytes(), name)
        try:
            r = _wire.Reader(reply)
            hr = r.i32()
            dispids = [r.i32() for _ in range(r.count(4, _wire.MAX_NAMES, "DISPID"))]
            r.end()
        except _wire.WireError as e:
            raise ComError(RPC_E_INVALID_DATA, name, str(e)) from None
        if failed(hr) or not dispids or dispids[0] == _wire.DISPID_UNKNOWN:
            raise UnknownMemberError(name, "no member '%s' on IDispatch" % name)
        return dispids[0]

    def invoke(self, obj, dispid, flags, args, label, named_put=False):
        """Invoke with args as (value, declared type or None, by reference) in the
        member's order; returns (result, {index in args: new value})."""
        codec = self.codec
        if not args:
            # A get: the whole request in one pack, the usual reply in one unpack.
            reply = self.call(_wire.INVOKE, _INVOKE_HEAD.pack(obj._ref, dispid, flags,
                                                              _wire.LOCALE_USER_DEFAULT, 0, 0),
                              label)
            if len(reply) == _SCALAR_REPLY_SIZE.get(reply[4] | reply[5] << 8):
                hr, vt = _REPLY_HEAD.unpack_from(reply)
                if hr >= 0:
                    st = _wire.SCALAR_STRUCTS[vt]
                    tail = _REPLY_TAIL.unpack_from(reply, 6 + st.size)
                    if not (tail[3] or tail[4] or tail[5]):  # no source, description, outs
                        value = st.unpack_from(reply, 6)[0]
                        return (value != 0 if vt == _wire.VT_BOOL else value), {}
            return self.finish_invoke(reply, flags, args, label)
        w = _wire.Writer()
        w.pack(_INVOKE_HEAD_ARGS, obj._ref, dispid, flags, _wire.LOCALE_USER_DEFAULT, len(args))
        for value, arg_type, by_ref in reversed(args):
            w.u8(1 if by_ref else 0)
            try:
                codec.write(w, value, arg_type)
            except (TypeError, OverflowError, ValueError, LookupError) as e:
                raise TypeError("%s: %s" % (label, e)) from None
        if named_put:
            w.u32(1)
            w.i32(_wire.DISPID_PROPERTYPUT)
        else:
            w.u32(0)
        return self.finish_invoke(self.call(_wire.INVOKE, w.bytes(), label), flags, args, label)

    def read_paths(self, reads):
        """The values of (object, "Color.Curves.Error") reads: every property of
        every path in one Batch frame, the calls those of the reads one by one,
        in order, ending at the first failure, which is raised. When a path
        passes an interface this session has no description of yet, the reads
        are made one by one (which fetches it for the next time)."""
        calls, ends = [], []
        for obj, path in reads:
            info, ref = obj._info(), obj._ref
            names = path.split(".")
            for k, name in enumerate(names):
                member = info and (info.reads.get(name) or info.reads.get(name.lower()))
                if member is None or member.kind != _wire.PROPERTY_GET or member.passed:
                    return [_read_path(obj, path) for obj, path in reads]
                calls.append((_wire.INVOKE, _INVOKE_HEAD.pack(
                    ref, member.dispid, _wire.DISPATCH_PROPERTYGET, _wire.LOCALE_USER_DEFAULT, 0,
                    0), member))
                ref = _wire.batch_result_ref(len(calls) - 1)
                if k + 1 < len(names):
                    info = self.types_by_name.get(member.retval.type_name)
            ends.append(len(calls) - 1)
        if not calls or len(calls) > _wire.MAX_BATCH_CALLS:
            return [_read_path(obj, path) for obj, path in reads]
        replies = self.connection.call_batch(_wire.BATCH_STOP_AT_FAILURE,
                                             [(t, p) for t, p, _ in calls], "a batch of reads")
        results = []
        for (reply_type, payload), (_, _, member) in zip(replies, calls):
            if reply_type == _wire.ERROR:
                raise _connection.error_of(payload, member.label)
            results.append(self.finish_invoke(payload, _wire.DISPATCH_PROPERTYGET, [],
                                              member.label)[0])
        if len(results) < len(calls):
            raise ComError(RPC_E_INVALID_DATA, "a batch of reads",
                           "the server ran %d of %d reads" % (len(results), len(calls)))
        values = []
        for end in ends:
            retval = calls[end][2].retval
            value = results[end]
            values.append(_convert(value, retval.vt, retval.type_name, self)
                          if calls[end][2].converts else value)
        return values

    def finish_invoke(self, reply, flags, args, label):
        codec = self.codec
        try:
            r = _wire.Reader(reply)
            hr = r.i32() & 0xFFFFFFFF
            result = codec.read(r)
            arg_error = r.u32()
            _code, scode = r.u16(), r.i32()
            source, description = r.string(), r.string()
            outs = {}
            for _ in range(r.count(6, _wire.MAX_ARGUMENTS, "by-reference result")):
                index = r.u32()
                value = codec.read(r)
                if index >= len(args):
                    raise _wire.WireError("by-reference result for argument %d of %d"
                                          % (index, len(args)))
                outs[len(args) - 1 - index] = value
            r.end()
        except _wire.WireError as e:
            raise ComError(RPC_E_INVALID_DATA, label, str(e)) from None
        if failed(hr):
            where = label
            if hr in (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_PARAMNOTFOUND) and \
                    arg_error < len(args):
                where = "argument %d of %s" % (len(args) - arg_error, label)
            elif hr == DISP_E_BADPARAMCOUNT:
                where = "%s: wrong number of arguments (%d given)" % (label, len(args))
            elif hr == DISP_E_MEMBERNOTFOUND:
                where = label + (" is read-only" if flags & (_wire.DISPATCH_PROPERTYPUT |
                                                           _wire.DISPATCH_PROPERTYPUTREF)
                                 else " cannot be read")
            text = description
            if hr == DISP_E_EXCEPTION and scode:
                text = "%s%s0x%08X" % (description, " " if description else "",
                                       scode & 0xFFFFFFFF)
            if source:
                text = "%s: %s" % (source, text) if text else source
            error = ComError(hr, where, text)
            error.scode = scode & 0xFFFFFFFF
            error.arg_error = arg_error
            raise error
        return result, outs


def _read_path(obj, path):
    for name in path.split("."):
        obj = getattr(obj, name)
    return obj


def _convert(value, vt, type_name, session):
    """A decoded value as its declared type shows it: enumeration members, and the
    known description of an object's declared interface, and an Error mask
    (an unsigned long whose description names its enumeration)."""
    base = vt & ~_wire.VT_ARRAY
    if vt == _wire.VT_UI4:
        return _typelib.error_mask(type_name, value) if type_name else value
    if base == _wire.VT_USERDEFINED:
        if isinstance(value, list):
            return [_typelib.enum_value(type_name, v) for v in value]
        return _typelib.enum_value(type_name, value)
    if base in (_wire.VT_DISPATCH, _wire.VT_UNKNOWN) and type_name:
        known = session.types_by_name.get(type_name)
        if known is not None:
            for item in value if isinstance(value, list) else [value]:
                if isinstance(item, Object) and item._type is None:
                    object.__setattr__(item, "_type", known)
    return value


_UNDESCRIBED = object()  # an object without type information


class Object:
    """An object of the server. Properties read and assign as attributes, methods
    are called as methods; dir() lists the members."""

    __slots__ = ("_session", "_ref", "_counts", "_type", "_dispids", "__weakref__")

    def __init__(self, session, ref):
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_ref", ref)
        object.__setattr__(self, "_counts", 1)
        object.__setattr__(self, "_type", None)
        object.__setattr__(self, "_dispids", None)

    def __del__(self):
        try:
            self._session.release(self._ref, self._counts)
        except Exception:
            pass  # the connection is gone, and with it every count

    def _info(self):
        info = self._type
        if info is None:
            info = self._session.type_of(self) or _UNDESCRIBED
            object.__setattr__(self, "_type", info)
        return None if info is _UNDESCRIBED else info

    def _label(self, name):
        info = self._info()
        return "%s.%s" % (info.name if info else "IDispatch", name)

    def _undescribed_dispid(self, name):
        if self._dispids is None:
            object.__setattr__(self, "_dispids", {})
        key = name.lower()
        if key not in self._dispids:
            self._dispids[key] = self._session.dispid_of(self, name)
        return self._dispids[key]

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        info = self._info()
        if info is None:
            dispid = self._undescribed_dispid(name)
            return self._session.invoke(self, dispid, _wire.DISPATCH_METHOD |
                                        _wire.DISPATCH_PROPERTYGET, [], "IDispatch." + name)[0]
        member = info.reads.get(name) or info.reads.get(name.lower())
        if member is None:
            if name.lower() in info.puts:
                raise ComError(DISP_E_MEMBERNOTFOUND, "%s.%s" % (info.name, name),
                               "the property can only be assigned")
            raise UnknownMemberError("%s.%s" % (info.name, name),
                                     "no member '%s' on %s" % (name, info.name))
        if member.kind == _wire.PROPERTY_GET and not member.passed:
            result = self._session.invoke(self, member.dispid, _wire.DISPATCH_PROPERTYGET, [],
                                          member.label)[0]
            retval = member.retval
            return _convert(result, retval.vt, retval.type_name, self._session) \
                if member.converts else result
        return Method(self, info, member)

    def __setattr__(self, name, value):
        if name.startswith("_"):
            raise AttributeError("cannot assign %s on a server object" % name)
        info = self._info()
        is_object = isinstance(value, Object)
        if info is None:
            dispid = self._undescribed_dispid(name)
            flags = _wire.DISPATCH_PROPERTYPUTREF if is_object else _wire.DISPATCH_PROPERTYPUT
            self._session.invoke(self, dispid, flags, [(value, None, False)],
                                 "IDispatch." + name, named_put=True)
            return
        put, put_ref = info.puts.get(name.lower(), (None, None))
        label = "%s.%s" % (info.name, name)
        if put is None and put_ref is None:
            if name.lower() in info.reads:
                raise ComError(DISP_E_MEMBERNOTFOUND, label + " is read-only")
            raise UnknownMemberError(label, "no member '%s' on %s" % (name, info.name))
        member = put or put_ref
        declared = (member.params[-1].vt, member.params[-1].type_name) if member.params else None
        object_slot = declared is not None and declared[0] in (_wire.VT_DISPATCH,
                                                                _wire.VT_UNKNOWN)
        # An object (or None into an object slot) is assigned by reference.
        by_reference = is_object or (value is None and (put_ref is not None or object_slot))
        if by_reference and value is None:
            declared = (_wire.VT_DISPATCH, "")
        flags = _wire.DISPATCH_PROPERTYPUTREF if by_reference else _wire.DISPATCH_PROPERTYPUT
        self._session.invoke(self, member.dispid, flags, [(value, declared, False)],
                             "%s.%s" % (info.name, member.name), named_put=True)

    def __dir__(self):
        info = self._info()
        return list(info.names) if info else []

    def __eq__(self, other):
        return isinstance(other, Object) and other._session is self._session and \
            other._ref == self._ref

    def __hash__(self):
        return hash((id(self._session), self._ref))

    def __repr__(self):
        try:
            info = self._info()  # asked once per object, as any member use does
        except Exception:
            info = None  # a repr of an object whose server is gone still prints
        return "<ovra %s>" % (info.name if info else "IDispatch")


class Method:
    """A method (or parameterized property) bound to its object."""

    __slots__ = ("_object", "_info", "_member", "__weakref__")

    def __init__(self, obj, info, member):
        self._object, self._info, self._member = obj, info, member

    @property
    def __name__(self):
        return self._member.name

    @property
    def __doc__(self):
        return format_member(self._member)

    def __repr__(self):
        return "<ovra method %s.%s>" % (self._info.name, format_member(self._member))

    def __call__(self, *args, **kwargs):
        member = self._member
        label = "%s.%s" % (self._info.name, member.name)
        passed = member.passed
        outs = [p.direction in (_wire.OUT, _wire.IN_OUT) for p in passed]
        # [out] parameters may be left out; given, their values are placeholders.
        leave_out = len(args) + len(kwargs) < len(passed)
        values = [_MISSING] * len(passed)
        positions = [i for i, p in enumerate(passed)
                     if not (leave_out and p.direction == _wire.OUT)]
        if len(args) > len(positions):
            raise TypeError("%s takes %d arguments, %d given" % (label, len(positions), len(args)))
        for i, value in zip(positions, args):
            values[i] = value
        by_name = {p.name.lower(): i for i, p in enumerate(passed)}
        for key, value in kwargs.items():
            i = by_name.get(key.lower())
            if i is None:
                raise TypeError("%s has no parameter %r" % (label, key))
            if values[i] is not _MISSING:
                raise TypeError("%s got parameter %r twice" % (label, key))
            values[i] = value
        call = []
        for p, value in zip(passed, values):
            if value is _MISSING and p.direction != _wire.OUT:
                raise TypeError("%s: missing argument %r" % (label, p.name))
            declared = (p.vt, p.type_name)
            if p.direction == _wire.OUT:
                value = _out_storage(p)
            call.append((value, declared, p.direction in (_wire.OUT, _wire.IN_OUT)))
        flags = _wire.DISPATCH_METHOD if member.kind == _wire.METHOD else \
            _wire.DISPATCH_PROPERTYGET
        session = self._object._session
        result, new_values = session.invoke(self._object, member.dispid, flags, call, label)
        retval = member.retval
        if retval is not None:
            result = _convert(result, retval.vt, retval.type_name, session)
        if not any(outs):
            return result
        returned = [result]
        for i, p in enumerate(passed):
            if outs[i]:
                value = new_values.get(i, call[i][0])
                returned.append(_convert(value, p.vt, p.type_name, session))
        return tuple(returned)


class _Missing:
    def __repr__(self):
        return "<missing>"


_MISSING = _Missing()


def _out_storage(param):
    """Empty storage of an [out] parameter's declared type."""
    vt = param.vt
    if vt & _wire.VT_ARRAY or vt in (_wire.VT_DISPATCH, _wire.VT_UNKNOWN):
        return None
    if vt in (_wire.VT_VARIANT, _wire.VT_RECORD, _wire.VT_EMPTY):
        return _wire.EMPTY
    if vt == _wire.VT_BSTR:
        return ""
    if vt in (_wire.VT_R4, _wire.VT_R8):
        return 0.0
    return False if vt == _wire.VT_BOOL else 0


# --------------------------------------------------------------------------
# The process's session


_lock = threading.Lock()
_session = None
_timeout = _connection.DEFAULT_CALL_TIMEOUT


def registered_executable(clsid):
    """The server registered for clsid; a store this user cannot read is named as such."""
    try:
        return _activation.find_server_executable(clsid)
    except ComError as e:
        problem = home_access_problem(_activation.home_directory())
        if problem is None:
            raise
        raise ComError(ERROR_CANTREAD, description=problem) from e


def session(start_clsid=None):
    """The process's session; when there is none, connects to a running server,
    or (start_clsid given) starts the one registered for that class. The registry
    is read only when a server must be started."""
    global _session
    with _lock:
        if _session is not None and _session.connection.alive:
            return _session
        if _session is not None and _session.connection.pid != os.getpid():
            _session = None  # a forked child: the parent's connection is not ours
        # A running server first; only to start one is the registered executable looked up.
        try:
            connection = _activation.connect("")
        except ComError as e:
            if e.hresult != RPC_E_DISCONNECTED or not start_clsid:
                problem = home_access_problem(_activation.home_directory())
                if problem is None:
                    raise
                raise ComError(ERROR_CANTREAD, description=problem) from e
            connection = _activation.connect(registered_executable(start_clsid))
        connection.set_timeout(_timeout)
        _session = Session(connection)
        return _session


def set_timeout(seconds):
    """How long a call waits for the server (seconds; None: for ever), for the
    process's connection and the ones made later."""
    global _timeout
    with _lock:
        _timeout = _connection.checked_timeout(seconds)
        if _session is not None and _session.connection.alive:
            _session.connection.set_timeout(_timeout)


def timeout():
    return _timeout


def current_session():
    with _lock:
        return _session if _session is not None and _session.connection.alive else None


def disconnect():
    """Drops the process's connection; the server releases what it held."""
    global _session
    with _lock:
        if _session is not None:
            _session.connection.close()
        _session = None


# --------------------------------------------------------------------------
# Descriptions for people


def format_type(vt, type_name):
    base = vt & ~_wire.VT_ARRAY
    if type_name and base in (_wire.VT_USERDEFINED, _wire.VT_RECORD):
        element = type_name
    elif type_name and base in (_wire.VT_DISPATCH, _wire.VT_UNKNOWN):
        element = type_name + "*"
    else:
        element = _SCALAR_NAMES.get(base, "?")
        if base == _wire.VT_UI4 and type_name:
            element += " (%s)" % type_name  # an Error mask names the enumeration of its codes
    return "SAFEARRAY(%s)" % element if vt & _wire.VT_ARRAY else element


_SCALAR_NAMES = {
    _wire.VT_EMPTY: "void", _wire.VT_I1: "char", _wire.VT_UI1: "unsigned char",
    _wire.VT_I2: "short", _wire.VT_UI2: "unsigned short", _wire.VT_I4: "long",
    _wire.VT_UI4: "unsigned long", _wire.VT_INT: "int", _wire.VT_UINT: "unsigned int",
    _wire.VT_I8: "int64", _wire.VT_UI8: "uint64", _wire.VT_R4: "float", _wire.VT_R8: "double",
    _wire.VT_BOOL: "VARIANT_BOOL", _wire.VT_BSTR: "BSTR", _wire.VT_DISPATCH: "IDispatch*",
    _wire.VT_UNKNOWN: "IUnknown*", _wire.VT_VARIANT: "VARIANT", _wire.VT_ERROR: "SCODE",
    _wire.VT_HRESULT: "HRESULT",
}
_DIRECTIONS = {_wire.IN: "[in] ", _wire.OUT: "[out] ", _wire.IN_OUT: "[in, out] "}
KIND_NAMES = ("method", "propget", "propput", "propputref")


def format_member(member):
    """"GetEDID([in] unsigned long DisplayID, ...) -> SAFEARRAY(unsigned char)"."""
    params = ", ".join("%s%s %s" % (_DIRECTIONS[p.direction], format_type(p.vt, p.type_name),
                                    p.name) for p in member.passed)
    text = "%s(%s)" % (member.name, params)
    if member.retval is not None:
        text += " -> " + format_type(member.retval.vt, member.retval.type_name)
    return text
