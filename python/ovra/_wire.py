"""The wire protocol of the ovraSDK server: frames, message bodies, VARIANTs.

Decoding is strict, as the server's is: every read is checked against the end of
the payload and leftover bytes are an error (WireError, which the caller turns
into RPC_E_INVALID_DATA).
"""

import struct
import uuid

MAGIC = 0x4152564F
VERSION = 1
HEADER = struct.Struct("<IHI")  # payload length, message type, request id
MAX_PAYLOAD = 16 * 1024 * 1024
MAX_NAMES = 4096
MAX_ARGUMENTS = 4096
MAX_DIMENSIONS = 8
MAX_VARIANT_DEPTH = 8
MAX_ARRAY_BYTES = 64 * 1024 * 1024
REPLY_BIT = 0x8000

HELLO = 0x0001
CREATE_INSTANCE = 0x0010
QUERY_INTERFACE = 0x0011
ADD_REF = 0x0012
RELEASE = 0x0013
GET_IDS_OF_NAMES = 0x0014
INVOKE = 0x0015
GET_TYPE_INFO = 0x0016
GET_STATUS_LINES = 0x0020
SHUTDOWN = 0x0021
NOTIFY = 0x0022
GET_SERVER_INFO = 0x0023
BATCH = 0x0030
ERROR = 0xFFFF

# Batch modes, and the reference that names the object call k of the same
# batch returned (docs/wire-protocol.md, "Batches").
BATCH_RUN_ALL = 0
BATCH_STOP_AT_FAILURE = 1
MAX_BATCH_CALLS = 4096
BATCH_RESULT_BIT = 1 << 63


def batch_result_ref(k):
    return BATCH_RESULT_BIT | k

DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4
DISPATCH_PROPERTYPUTREF = 8
DISPID_PROPERTYPUT = -3
DISPID_UNKNOWN = -1
LOCALE_USER_DEFAULT = 0x0400

# Member kinds and parameter directions of an interface description.
METHOD, PROPERTY_GET, PROPERTY_PUT, PROPERTY_PUTREF = range(4)
IN, OUT, IN_OUT, RETVAL = range(4)

VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR = range(9)
VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL = range(9, 15)
VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT = range(16, 24)
VT_HRESULT = 25
VT_USERDEFINED = 29
VT_RECORD = 36
VT_ARRAY = 0x2000
VT_BYREF = 0x4000

# Scalars: struct format of the value.
SCALARS = {
    VT_I1: "b", VT_UI1: "B", VT_I2: "h", VT_UI2: "H", VT_BOOL: "H",
    VT_I4: "i", VT_UI4: "I", VT_INT: "i", VT_UINT: "I", VT_ERROR: "i",
    VT_R4: "f", VT_I8: "q", VT_UI8: "Q", VT_R8: "d",
}
_SCALAR = SCALAR_STRUCTS = {vt: struct.Struct("<" + code) for vt, code in SCALARS.items()}
INTEGER_TYPES = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8,
                 VT_ERROR}
_RANGES = {vt: (-(1 << (8 * s.size - 1)), (1 << (8 * s.size - 1)) - 1)
           if SCALARS[vt].islower() else (0, (1 << (8 * s.size)) - 1)
           for vt, s in _SCALAR.items() if vt in INTEGER_TYPES}
# Record fields of these types are scalars of the given layout too.
FIELD_SCALARS = {**SCALARS, VT_USERDEFINED: "i", VT_HRESULT: "i", VT_CY: "q", VT_DATE: "d"}

_U8 = struct.Struct("<B")
_U16 = struct.Struct("<H")
_U32 = struct.Struct("<I")
_I32 = struct.Struct("<i")
_U64 = struct.Struct("<Q")
_STATUS = struct.Struct("<i")
_VT_U32 = struct.Struct("<HI")


class WireError(Exception):
    """A payload that does not decode: the stream or the message is malformed."""


def fits(vt, value):
    low, high = _RANGES[vt]
    return low <= value <= high


def guid_bytes(text):
    return uuid.UUID(text).bytes_le


def guid_text(raw):
    return "{" + str(uuid.UUID(bytes_le=bytes(raw))).upper() + "}"


# --------------------------------------------------------------------------
# Frames


def frame(message_type, request_id, payload=b""):
    return HEADER.pack(len(payload), message_type, request_id) + payload


class FrameDecoder:
    """Splits a byte stream into (type, request id, payload) frames."""

    def __init__(self, max_payload=MAX_PAYLOAD):
        self.max_payload = max_payload
        self.buffer = bytearray()

    def feed(self, data):
        self.buffer += data

    def next(self):
        """The next whole frame, or None when more bytes are needed."""
        if len(self.buffer) < HEADER.size:
            return None
        length, message_type, request_id = HEADER.unpack_from(self.buffer)
        if length > self.max_payload:
            raise WireError("frame payload of %d bytes exceeds the maximum of %d bytes"
                            % (length, self.max_payload))
        end = HEADER.size + length
        if len(self.buffer) < end:
            return None
        payload = bytes(self.buffer[HEADER.size:end])
        del self.buffer[:end]
        return message_type, request_id, payload


def batch_payload(mode, calls):
    """A Batch request's payload: calls are (message type, payload) pairs."""
    w = Writer()
    w.u32(mode)
    w.u32(len(calls))
    for message_type, payload in calls:
        w.u16(message_type)
        w.u32(len(payload))
        w.raw(payload)
    return w.bytes()


def batch_replies(payload):
    """The (reply type, payload) of each call of a BatchReply that ran."""
    r = Reader(payload)
    r.i32("batch HRESULT")
    replies = []
    for _ in range(r.count(6, MAX_BATCH_CALLS, "batch reply")):
        reply_type = r.u16("batch reply type")
        replies.append((reply_type, bytes(r.take(r.u32("batch reply length"), "batch reply"))))
    r.end()
    return replies


# --------------------------------------------------------------------------
# Readers and writers


class Reader:
    def __init__(self, data):
        self.data = memoryview(data)
        self.pos = 0

    def take(self, size, what):
        end = self.pos + size
        if size < 0 or end > len(self.data):
            raise WireError("truncated %s" % what)
        view = self.data[self.pos:end]
        self.pos = end
        return view

    def unpack(self, st, what):
        end = self.pos + st.size
        if end > len(self.data):
            raise WireError("truncated %s" % what)
        values = st.unpack_from(self.data, self.pos)
        self.pos = end
        return values

    def u8(self, what="u8"):
        return self.unpack(_U8, what)[0]

    def u16(self, what="u16"):
        return self.unpack(_U16, what)[0]

    def u32(self, what="u32"):
        return self.unpack(_U32, what)[0]

    def i32(self, what="i32"):
        return self.unpack(_I32, what)[0]

    def u64(self, what="u64"):
        return self.unpack(_U64, what)[0]

    def guid(self, what="GUID"):
        return guid_text(self.take(16, what))

    def string(self, what="string"):
        size = self.u32(what)
        try:
            return str(self.take(size, what), "utf-8")
        except UnicodeDecodeError:
            raise WireError("%s is not UTF-8" % what) from None

    def count(self, min_size, limit, what):
        n = self.u32(what + " count")
        if n > limit or n * min_size > len(self.data) - self.pos:
            raise WireError("%s count %d is too large" % (what, n))
        return n

    def end(self):
        if self.pos != len(self.data):
            raise WireError("%d bytes left over after the message" % (len(self.data) - self.pos))


class Writer:
    def __init__(self):
        self.parts = []

    def raw(self, data):
        self.parts.append(data)

    def pack(self, st, *values):
        self.parts.append(st.pack(*values))

    def u8(self, value):
        self.pack(_U8, value)

    def u16(self, value):
        self.pack(_U16, value)

    def u32(self, value):
        self.pack(_U32, value)

    def i32(self, value):
        self.pack(_I32, value)

    def u64(self, value):
        self.pack(_U64, value)

    def guid(self, text):
        self.parts.append(guid_bytes(text))

    def string(self, text):
        data = text.encode("utf-8")
        self.u32(len(data))
        self.parts.append(data)

    def bytes(self):
        return b"".join(self.parts)


# --------------------------------------------------------------------------
# VARIANTs
#
# A VariantCodec turns Python values into VARIANTs and back. The binding gives
# it three hooks: objects to references and back, and record descriptions.


class Record:
    """A record of the type library: its fields are attributes.

    Record("SourceDisplayPair", SourceID=1) makes a new one (other fields 0)."""

    __slots__ = ("_type", "_values")

    def __init__(self, type_name, **fields):
        from . import _typelib
        description = _typelib.record(type_name)
        object.__setattr__(self, "_type", description)
        object.__setattr__(self, "_values", {f.name: f.zero() for f in description.fields})
        for name, value in fields.items():
            setattr(self, name, value)

    def __getattr__(self, name):
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError("record %s has no field %r" % (self._type.name, name)) from None

    def __setattr__(self, name, value):
        if name not in self._values:
            raise AttributeError("record %s has no field %r" % (self._type.name, name))
        self._values[name] = value

    def __dir__(self):
        return list(self._values)

    def __eq__(self, other):
        return isinstance(other, Record) and other._type is self._type and \
            other._values == self._values

    def __repr__(self):
        fields = ", ".join("%s=%r" % item for item in self._values.items())
        return "%s(%s)" % (self._type.name, fields)


class _Empty:
    """VT_EMPTY on the wire: the storage of an [out] VARIANT."""

    def __repr__(self):
        return "EMPTY"


EMPTY = _Empty()


class VariantCodec:
    def __init__(self, to_ref, from_ref, find_record):
        self.to_ref = to_ref            # proxy or None -> u64
        self.from_ref = from_ref        # (u64, vt) -> proxy or None; owns one count
        self.find_record = find_record  # GUID text -> RecordType or None

    # ---- decoding

    def read(self, r, depth=0):
        vt = r.u16("VARIANT type")
        if vt & VT_ARRAY:
            return self.read_array(r, vt & ~VT_ARRAY, depth)
        return self.read_value(r, vt, depth)

    def read_value(self, r, vt, depth=0):
        st = _SCALAR.get(vt)
        if st is not None:
            value = r.unpack(st, "VARIANT value")[0]
            return value != 0 if vt == VT_BOOL else value
        if vt == VT_EMPTY or vt == VT_NULL:
            return None
        if vt == VT_BSTR:
            return self.read_bstr(r)
        if vt == VT_DISPATCH or vt == VT_UNKNOWN:
            return self.from_ref(r.u64("object reference"), vt)
        if vt == VT_RECORD:
            record_type = self.record_type(r.guid("record GUID"), r.u32("record size"))
            return self.read_record(r, record_type, depth)
        raise WireError("VARIANT type %d cannot cross" % vt)

    def read_record(self, r, record_type, depth):
        """The record's bytes, then each of its array fields as a whole value."""
        record = record_type.decode(r.take(record_type.size, "record"))
        for field in record_type.array_fields:
            vt = r.u16("VARIANT type")
            if vt != field.vt:
                raise WireError("record field %s of type %d, not %d" % (field.name, vt, field.vt))
            record._values[field.name] = self.read_array(r, vt & ~VT_ARRAY, depth + 1)
        return record

    def read_bstr(self, r):
        length = r.u32("BSTR length")
        if length == 0xFFFFFFFF:
            return ""
        if length > len(r.data) - r.pos:
            raise WireError("truncated BSTR")
        return str(r.take(2 * length, "BSTR"), "utf-16-le", "surrogatepass")

    def record_type(self, guid, size):
        record_type = self.find_record(guid)
        if record_type is None:
            raise WireError("unknown record type %s" % guid)
        if record_type.size != size:
            raise WireError("record %s has %d bytes, not %d" % (record_type.name, size,
                                                               record_type.size))
        return record_type

    def read_array(self, r, element, depth):
        if depth >= MAX_VARIANT_DEPTH:
            raise WireError("arrays nest more than %d deep" % MAX_VARIANT_DEPTH)
        if element not in SCALARS and element not in (VT_BSTR, VT_DISPATCH, VT_UNKNOWN,
                                                      VT_RECORD, VT_VARIANT):
            raise WireError("array of type %d cannot cross" % element)
        dims = r.u16("array dimensions")
        if dims == 0:
            return None
        if dims > MAX_DIMENSIONS:
            raise WireError("array of %d dimensions" % dims)
        shape = []
        total = 1
        for _ in range(dims):
            count, lower = r.u32("array bound"), r.i32("array bound")
            if lower + count > 0x7FFFFFFF + 1:
                raise WireError("array bounds leave the index range")
            shape.append(count)
            total *= count
        record_type = None
        if element == VT_RECORD:
            record_type = self.record_type(r.guid("record GUID"), r.u32("record size"))
            size = record_type.size
        else:
            size = _SCALAR[element].size if element in _SCALAR else (2 if element == VT_VARIANT
                                                                      else 4 if element == VT_BSTR
                                                                      else 8)
        if total * size > len(r.data) - r.pos or total * max(size, 16) > MAX_ARRAY_BYTES:
            raise WireError("array of %d elements does not fit" % total)
        if element == VT_UI1 and dims == 1:
            return bytes(r.take(total, "array"))
        if element in _SCALAR:
            flat = list(struct.unpack_from("<%d%s" % (total, SCALARS[element]),
                                           r.take(total * size, "array")))
            if element == VT_BOOL:
                flat = [v != 0 for v in flat]
        elif element == VT_RECORD:
            flat = [self.read_record(r, record_type, depth) for _ in range(total)]
        elif element == VT_VARIANT:
            flat = [self.read(r, depth + 1) for _ in range(total)]
        else:
            flat = [self.read_value(r, element) for _ in range(total)]
        return _nest(flat, shape)

    # ---- encoding

    def write(self, w, value, declared=None):
        """Appends value as a VARIANT; declared is the (vt, type name) of the
        parameter when the member is described."""
        if value is EMPTY:
            w.pack(_U16, VT_EMPTY)
            return
        vt = declared[0] if declared else VT_VARIANT
        if vt & VT_ARRAY and value is None:
            w.pack(_U16, vt)
            w.u16(0)  # the null array
            return
        if vt & VT_ARRAY and isinstance(value, (bytes, bytearray, memoryview, list, tuple)):
            return self.write_array(w, value, vt & ~VT_ARRAY, declared[1])
        if vt == VT_USERDEFINED:
            vt = VT_I4
        if vt in SCALARS and not isinstance(value, (str, Record)) and value is not None:
            if vt == VT_BOOL:
                w.pack(_U16, VT_BOOL)
                w.pack(_U16, 0xFFFF if value else 0)
                return
            if vt in INTEGER_TYPES and isinstance(value, int) and fits(vt, value):
                w.pack(_U16, vt)
                w.pack(_SCALAR[vt], value)
                return
            if vt in (VT_R4, VT_R8) and isinstance(value, (int, float)) \
                    and not isinstance(value, bool):
                w.pack(_U16, vt)
                w.pack(_SCALAR[vt], value)
                return
        if value is None and vt in (VT_DISPATCH, VT_UNKNOWN):
            w.pack(_U16, vt)
            w.u64(0)
            return
        self.write_generic(w, value)

    def write_generic(self, w, value, depth=0):
        if value is None:
            w.pack(_U16, VT_NULL)
        elif isinstance(value, bool):
            w.pack(_U16, VT_BOOL)
            w.pack(_U16, 0xFFFF if value else 0)
        elif isinstance(value, int):
            vt = _integer_type(value)
            w.pack(_U16, vt)
            w.pack(_SCALAR[vt], value)
        elif isinstance(value, float):
            w.pack(_U16, VT_R8)
            w.pack(_SCALAR[VT_R8], value)
        elif isinstance(value, str):
            w.pack(_U16, VT_BSTR)
            self.write_bstr(w, value)
        elif isinstance(value, Record):
            w.pack(_U16, VT_RECORD)
            w.guid(value._type.guid)
            w.u32(value._type.size)
            self.write_record(w, value)
        elif isinstance(value, (bytes, bytearray, memoryview, list, tuple)):
            if depth >= MAX_VARIANT_DEPTH:
                raise TypeError("arrays nest more than %d deep" % MAX_VARIANT_DEPTH)
            self.write_array(w, value, None, "", depth)
        else:
            ref = self.to_ref(value)
            if ref is None:
                raise TypeError("a %s cannot cross to the server" % type(value).__name__)
            w.pack(_U16, VT_DISPATCH)
            w.u64(ref)

    def write_record(self, w, record):
        w.raw(record._type.encode(record))
        for field in record._type.array_fields:
            self.write(w, record._values[field.name], (field.vt, field.type_name))

    def write_bstr(self, w, text):
        data = text.encode("utf-16-le", "surrogatepass")
        w.u32(len(data) // 2)
        w.raw(data)

    def write_array(self, w, value, element, type_name, depth=0):
        if isinstance(value, (bytes, bytearray, memoryview)):
            value = bytes(value)
            if element in (None, VT_UI1, VT_VARIANT):
                w.pack(_U16, VT_ARRAY | VT_UI1)
                w.u16(1)
                w.u32(len(value))
                w.i32(0)
                w.raw(value)
                return
            value = list(value)
        shape, flat = _flatten(value)
        if element is None or element == VT_USERDEFINED:
            element = _uniform_type(flat) if element is None else VT_I4
        elif not _all_fit(element, flat, type_name):
            element = VT_VARIANT
        w.pack(_U16, VT_ARRAY | element)
        w.u16(len(shape))
        for count in shape:
            w.u32(count)
            w.i32(0)
        # The first dimension's index varies fastest on the wire.
        ordered = _wire_order(flat, shape)
        if element in _SCALAR:
            if element == VT_BOOL:
                ordered = [0xFFFF if v else 0 for v in ordered]
            w.raw(struct.pack("<%d%s" % (len(ordered), SCALARS[element]), *ordered))
        elif element == VT_RECORD:
            record_type = self.find_record_by_name(type_name, ordered)
            w.guid(record_type.guid)
            w.u32(record_type.size)
            for item in ordered:
                self.write_record(w, item)
        elif element == VT_BSTR:
            for item in ordered:
                self.write_bstr(w, item)
        elif element in (VT_DISPATCH, VT_UNKNOWN):
            for item in ordered:
                w.u64(0 if item is None else self.to_ref(item))
        else:
            for item in ordered:
                self.write_generic(w, item, depth + 1)

    @staticmethod
    def find_record_by_name(type_name, items):
        return items[0]._type if items else _record_named(type_name)


def _record_named(type_name):
    from . import _typelib
    return _typelib.record(type_name)


def _integer_type(value):
    # As the script client's literals: a long when it fits, else unsigned, then 64 bits.
    for vt in (VT_I4, VT_UI4, VT_I8, VT_UI8):
        if fits(vt, value):
            return vt
    raise OverflowError("%d does not fit in 64 bits" % value)


def _uniform_type(flat):
    kinds = {type(v) for v in flat}
    if len(kinds) == 1:
        kind = kinds.pop()
        if kind is bool:
            return VT_BOOL
        if kind is float:
            return VT_R8
        if kind is str:
            return VT_BSTR
        if issubclass(kind, int):
            widest = max((_integer_type(v) for v in flat), default=VT_I4)
            return widest if all(fits(widest, v) for v in flat) else VT_VARIANT
        if kind is Record and len({v._type.name for v in flat}) == 1:
            return VT_RECORD
    if flat and all(not isinstance(v, (bool, int, float, str, bytes, bytearray, list, tuple,
                                       Record)) and v is not None for v in flat):
        return VT_DISPATCH
    return VT_VARIANT


def _all_fit(element, flat, type_name):
    if element in INTEGER_TYPES:
        return all(isinstance(v, int) and not isinstance(v, bool) and fits(element, v)
                   for v in flat)
    if element in (VT_R4, VT_R8):
        return all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in flat)
    if element == VT_BOOL:
        return all(isinstance(v, (bool, int)) for v in flat)
    if element == VT_BSTR:
        return all(isinstance(v, str) for v in flat)
    if element == VT_RECORD:
        return bool(flat) and all(isinstance(v, Record) and v._type.name == flat[0]._type.name
                                  for v in flat) or (not flat and bool(type_name))
    if element in (VT_DISPATCH, VT_UNKNOWN):
        return all(v is None or not isinstance(v, (bool, int, float, str, bytes, list, tuple,
                                                   Record)) for v in flat)
    return element == VT_VARIANT


def _flatten(value):
    """(shape, items in row order) of a list, or of equal-length nested lists."""
    value = list(value)
    if value and all(isinstance(v, (list, tuple)) for v in value):
        inner = [_flatten(v) for v in value]
        shape = inner[0][0]
        if all(s == shape for s, _ in inner):
            return [len(value)] + shape, [x for _, items in inner for x in items]
    return [len(value)], value


def _wire_order(flat, shape):
    if len(shape) == 1:
        return flat
    # flat is in row order (last index fastest); the wire wants the first index fastest.
    ordered = []
    strides = [1] * len(shape)
    for i in range(len(shape) - 2, -1, -1):
        strides[i] = strides[i + 1] * shape[i + 1]
    for n in range(len(flat)):
        index, rest = 0, n
        for dim, count in enumerate(shape):
            index += (rest % count) * strides[dim]
            rest //= count
        ordered.append(flat[index])
    return ordered


def _nest(flat, shape):
    """Nested lists indexed [first][second]... from elements in wire order, where
    element (i0, i1, ...) is at i0 + n0 * (i1 + n1 * ...)."""
    if len(shape) == 1:
        return flat

    def rows(dim, offset, stride):
        if dim == len(shape):
            return flat[offset]
        return [rows(dim + 1, offset + i * stride, stride * shape[dim]) for i in range(shape[dim])]

    return rows(0, 0, 1)


# --------------------------------------------------------------------------
# Interface descriptions (GetTypeInfo replies)


class Param:
    __slots__ = ("name", "vt", "type_name", "direction")

    def __init__(self, name, vt, type_name, direction):
        self.name, self.vt, self.type_name, self.direction = name, vt, type_name, direction


class Member:
    __slots__ = ("dispid", "name", "kind", "params", "label", "converts")

    def __init__(self, dispid, name, kind, params):
        self.dispid, self.name, self.kind, self.params = dispid, name, kind, params
        self.label, self.converts = name, True

    @property
    def retval(self):
        return self.params[-1] if self.params and self.params[-1].direction == RETVAL else None

    @property
    def passed(self):
        return [p for p in self.params if p.direction != RETVAL]


class Interface:
    def __init__(self, name, iid, members):
        self.name, self.iid, self.members = name, iid, members


def read_interface(r):
    name = r.string("interface name")
    iid = r.guid("interface IID")
    members = []
    for _ in range(r.count(13, 1 << 16, "member")):
        dispid = r.i32("DISPID")
        member_name = r.string("member name")
        kind = r.u8("member kind")
        if kind > PROPERTY_PUTREF:
            raise WireError("member kind %d" % kind)
        params = []
        for _ in range(r.count(11, 1 << 16, "parameter")):
            pname = r.string("parameter name")
            vt = r.u16("parameter type")
            type_name = r.string("parameter type name")
            direction = r.u8("parameter direction")
            if direction > RETVAL:
                raise WireError("parameter direction %d" % direction)
            params.append(Param(pname, vt, type_name, direction))
        members.append(Member(dispid, member_name, kind, params))
    return Interface(name, iid, members)


def write_interface(w, interface):
    w.string(interface.name)
    w.guid(interface.iid)
    w.u32(len(interface.members))
    for m in interface.members:
        w.i32(m.dispid)
        w.string(m.name)
        w.u8(m.kind)
        w.u32(len(m.params))
        for p in m.params:
            w.string(p.name)
            w.u16(p.vt)
            w.string(p.type_name)
            w.u8(p.direction)
