"""The type library as the binding sees it: classes by name, enumerations as
IntEnum classes, records with their layouts, and the names of result codes.
The data is ovra/_generated.py, written from the server's type library."""

import enum
import struct

from . import _generated, _wire

LIBRARY_NAME, LIBRARY_ID, LIBRARY_MAJOR, LIBRARY_MINOR = _generated.LIBRARY

class Enumeration(enum.IntEnum):
    """An enumeration of the type library: a number that prints as its member's
    name (MONITOR_ON), as ovractl prints it; a format code such as f"{v:d}" formats the number."""

    def __str__(self):
        return self.name

    def __format__(self, format_code):
        return self.name if not format_code else int.__format__(int(self), format_code)


ENUMS = {name: Enumeration(name, members) for name, members in _generated.ENUMS.items()}

HRESULT_NAMES = dict(_generated.HRESULTS)


def hresult_name(hr):
    """The symbolic name of a result code ("E_POINTER"), or ""."""
    return HRESULT_NAMES.get(hr & 0xFFFFFFFF, "")


def enum_value(type_name, value):
    """value as a member of the named enumeration when it has one, else as it is."""
    enumeration = ENUMS.get(type_name)
    if enumeration is None or not isinstance(value, int):
        return value
    try:
        return enumeration(value)
    except ValueError:
        return value


class ErrorMask(int):
    """An Error mask: the number, with the names of the values of its enumeration
    it holds. Prints as ovractl does ("4104 DISPLAY_GET_EDID_FAILED|DISPLAY_MONITOR_
    POWER_INVALID_STATE", "0"); `names` is the tuple of names, `enumeration` the
    IntEnum of its codes."""

    def __new__(cls, value, enumeration):
        mask = super().__new__(cls, value)
        mask.enumeration = enumeration
        mask.names = code_names(enumeration, value)
        return mask

    def __str__(self):
        return " ".join([int.__repr__(self), "|".join(self.names)]) if self.names \
            else int.__repr__(self)

    def __repr__(self):
        return "<%s %s>" % (self.enumeration.__name__, self)

    def __reduce__(self):
        return (ErrorMask, (int(self), self.enumeration))


_NOT_CONNECTED_BIT = 0x2000  # every object sets it for a display that is not connected
_FLAGS = {}  # enumeration -> whether no two of its members share a bit


def _are_flags(enumeration):
    flags = _FLAGS.get(enumeration)
    if flags is None:
        seen = 0
        flags = True
        for member in enumeration:
            bits = member.value & 0xFFFFFFFF
            if seen & bits:
                flags = False
                break
            seen |= bits
        _FLAGS[enumeration] = flags
    return flags


def code_names(enumeration, value):
    """The names a mask of codes prints with. Flags (no two members share a bit):
    the members whose bits are all set, lowest first, and each set bit no member
    covers in hexadecimal ("0x10000"). Plain codes: the one member equal to value,
    or none. None for 0."""
    value &= 0xFFFFFFFF
    if not value:
        return ()
    members = [(m.value & 0xFFFFFFFF, m.name) for m in enumeration]
    if not _are_flags(enumeration):
        return tuple(name for bits, name in members if bits == value)[:1]
    names = []
    left = value
    bit = 1
    while left and bit <= 0x80000000:
        if left & bit:
            owner = next(((bits, name) for bits, name in members if bits & bit), None)
            if owner is not None and value & owner[0] == owner[0]:
                names.append(owner[1])
                left &= ~owner[0]
            elif bit == _NOT_CONNECTED_BIT:
                # The data channel's objects set it beyond their enumerations.
                names.append("DISPLAY_INVALID_DISPLAY_ID")
                left &= ~bit
            else:
                names.append("0x%X" % bit)
                left &= ~bit
        bit <<= 1
    return tuple(names)


def error_mask(type_name, value):
    """value as an ErrorMask of the named enumeration when there is one, else as it is."""
    enumeration = ENUMS.get(type_name)
    if enumeration is None or not isinstance(value, int):
        return value
    return ErrorMask(value, enumeration)


def class_id(name):
    """The CLSID of a registered class name ("Zendor") or of a "{...}" CLSID string."""
    if name.startswith("{"):
        return _wire.guid_text(_wire.guid_bytes(name))
    entry = _generated.CLASSES.get(name)
    if entry is None:
        for known, candidate in _generated.CLASSES.items():
            if known.lower() == name.lower():
                entry = candidate
                break
    if entry is None:
        raise LookupError("no registered class %r" % name)
    return entry[0]


class Field:
    __slots__ = ("name", "offset", "vt", "type_name", "size", "format")

    def __init__(self, name, offset, vt, type_name):
        self.name, self.offset, self.vt, self.type_name = name, offset, vt, type_name
        code = _wire.FIELD_SCALARS.get(vt)
        self.format = struct.Struct("<" + code) if code else None

    def inner(self):
        return record(self.type_name)

    @property
    def is_array(self):
        """An array field: it crosses after the record's bytes, not in them."""
        return bool(self.vt & _wire.VT_ARRAY)

    def zero(self):
        if self.is_array:
            return None
        if self.vt == _wire.VT_RECORD:
            return _wire.Record(self.type_name)
        if self.vt == _wire.VT_BOOL:
            return False
        return 0.0 if self.vt in (_wire.VT_R4, _wire.VT_R8, _wire.VT_DATE) else 0

    def read(self, view):
        if self.is_array:
            return None  # the codec reads the array that follows the bytes
        if self.vt == _wire.VT_RECORD:
            inner = self.inner()
            return inner.decode(view[self.offset:self.offset + inner.size])
        value = self.format.unpack_from(view, self.offset)[0]
        if self.vt == _wire.VT_BOOL:
            return value != 0
        if self.vt == _wire.VT_USERDEFINED:
            return enum_value(self.type_name, value)
        return value

    def write(self, buffer, value):
        if self.is_array:
            return  # its slot crosses as zero; the codec writes the array after the bytes
        if self.vt == _wire.VT_RECORD:
            inner = self.inner()
            buffer[self.offset:self.offset + inner.size] = inner.encode(value)
        elif self.vt == _wire.VT_BOOL:
            self.format.pack_into(buffer, self.offset, 0xFFFF if value else 0)
        else:
            try:
                self.format.pack_into(buffer, self.offset, value)
            except struct.error as e:
                raise ValueError("field %s: %s" % (self.name, e)) from None


class RecordType:
    def __init__(self, name, guid, size, fields):
        self.name, self.guid, self.size = name, guid, size
        self.fields = [Field(*f) for f in fields]
        self.array_fields = [f for f in self.fields if f.is_array]

    def decode(self, view):
        record = _wire.Record.__new__(_wire.Record)
        object.__setattr__(record, "_type", self)
        object.__setattr__(record, "_values", {f.name: f.read(view) for f in self.fields})
        return record

    def encode(self, record):
        if not isinstance(record, _wire.Record) or record._type is not self:
            raise TypeError("expected a %s record, got %r" % (self.name, record))
        buffer = bytearray(self.size)
        for f in self.fields:
            f.write(buffer, record._values[f.name])
        return bytes(buffer)


RECORDS = {name: RecordType(name, *entry) for name, entry in _generated.RECORDS.items()}
_RECORDS_BY_GUID = {r.guid: r for r in RECORDS.values()}


def record(name):
    try:
        return RECORDS[name]
    except KeyError:
        raise LookupError("no record type %r in %s" % (name, LIBRARY_NAME)) from None


def record_by_guid(guid):
    return _RECORDS_BY_GUID.get(guid)


def add_record(name, guid, size, fields):
    """Makes a record type known (records of other libraries, tests)."""
    record_type = RecordType(name, _wire.guid_text(_wire.guid_bytes(guid)), size, fields)
    RECORDS[name] = record_type
    _RECORDS_BY_GUID[record_type.guid] = record_type
    return record_type
