"""The binding's VARIANT and frame codecs: round trips and strict decoding."""

import struct

import pytest

import ovra
from ovra import _typelib, _wire

W = _wire
POINT = _typelib.add_record("TestPoint", "{0B6E1F3A-2C4D-4E5F-8A9B-1C2D3E4F5A6B}", 8, [
    ("X", 0, W.VT_I4, ""), ("Y", 4, W.VT_I4, ""),
])


def codec():
    return W.VariantCodec(lambda v: None, lambda ref, vt: ("ref", ref) if ref else None, _typelib.record_by_guid)


def encode(value, declared=None):
    w = W.Writer()
    codec().write(w, value, declared)
    return w.bytes()


def decode(data):
    r = W.Reader(data)
    value = codec().read(r)
    r.end()
    return value


@pytest.mark.parametrize("value, declared, vt, back", [
    (5, None, W.VT_I4, 5),
    (-(1 << 31), None, W.VT_I4, -(1 << 31)),
    (0xFFFFFFFF, None, W.VT_UI4, 0xFFFFFFFF),
    (1 << 40, None, W.VT_I8, 1 << 40),
    ((1 << 64) - 1, None, W.VT_UI8, (1 << 64) - 1),
    (5, (W.VT_UI1, ""), W.VT_UI1, 5),
    (300, (W.VT_UI1, ""), W.VT_I4, 300),  # does not fit: the server judges it
    (1, (W.VT_USERDEFINED, "MONITOR_POWER_STATE"), W.VT_I4, 1),
    (2, (W.VT_R8, ""), W.VT_R8, 2.0),
    (True, None, W.VT_BOOL, True),
    (1, (W.VT_BOOL, ""), W.VT_BOOL, True),
    (2.5, None, W.VT_R8, 2.5),
    ("Zeichen \u00e4\U0001F600", None, W.VT_BSTR, "Zeichen \u00e4\U0001F600"),
    ("\ud800 alone", None, W.VT_BSTR, "\ud800 alone"),  # unpaired surrogates cross unchanged
    (None, None, W.VT_NULL, None),
    (None, (W.VT_DISPATCH, ""), W.VT_DISPATCH, None),
    (b"\x00\xff", None, W.VT_ARRAY | W.VT_UI1, b"\x00\xff"),
    ([1, 2], (W.VT_ARRAY | W.VT_UI1, ""), W.VT_ARRAY | W.VT_UI1, b"\x01\x02"),
    (b"\x01\x02", (W.VT_ARRAY | W.VT_UI4, ""), W.VT_ARRAY | W.VT_UI4, [1, 2]),
    ([1, 2, 3], None, W.VT_ARRAY | W.VT_I4, [1, 2, 3]),
    (["a", "b"], None, W.VT_ARRAY | W.VT_BSTR, ["a", "b"]),
    ([1, "a", [2.5]], None, W.VT_ARRAY | W.VT_VARIANT, [1, "a", [2.5]]),
    ([[1, 2, 3], [4, 5, 6]], None, W.VT_ARRAY | W.VT_I4, [[1, 2, 3], [4, 5, 6]]),
    ([[1], [2, 3]], None, W.VT_ARRAY | W.VT_VARIANT, [[1], [2, 3]]),
    (None, (W.VT_ARRAY | W.VT_UI4, ""), W.VT_ARRAY | W.VT_UI4, None),
    ([], None, W.VT_ARRAY | W.VT_VARIANT, []),
])
def test_values_round_trip(value, declared, vt, back):
    data = encode(value, declared)
    assert struct.unpack_from("<H", data)[0] == vt
    assert decode(data) == back


def test_two_dimensional_arrays_cross_first_dimension_fastest():
    data = encode([[1, 2, 3], [4, 5, 6]])
    # vt, dims, (count, lower bound) x 2, then the elements in wire order.
    assert struct.unpack("<HHIiIi6i", data) == (W.VT_ARRAY | W.VT_I4, 2, 2, 0, 3, 0,
                                                1, 4, 2, 5, 3, 6)


def test_records_round_trip_alone_and_in_arrays():
    point = ovra.Record("TestPoint", X=3, Y=-4)
    data = encode(point)
    assert data[:2] == struct.pack("<H", W.VT_RECORD) and data[-8:] == struct.pack("<ii", 3, -4)
    assert decode(data) == point
    assert decode(encode([point, ovra.Record("TestPoint", X=1)])) == \
        [point, ovra.Record("TestPoint", X=1, Y=0)]
    assert repr(point) == "TestPoint(X=3, Y=-4)"


BAG = _typelib.add_record("TestBag", "{0B6E1F3A-2C4D-4E5F-8A9B-1C2D3E4F5A6C}", 16, [
    ("Points", 0, W.VT_ARRAY | W.VT_RECORD, "TestPoint"), ("Count", 8, W.VT_I4, ""),
])


def test_array_fields_of_records_follow_the_record_bytes():
    bag = ovra.Record("TestBag", Points=[ovra.Record("TestPoint", X=1), ovra.Record("TestPoint", Y=2)], Count=2)
    data = encode(bag)
    # The bytes carry a zero pointer slot; the array follows them whole.
    assert data[22:38] == b"\0" * 8 + struct.pack("<i", 2) + b"\0" * 4
    assert struct.unpack_from("<H", data, 38)[0] == W.VT_ARRAY | W.VT_RECORD
    assert decode(data) == bag
    empty = ovra.Record("TestBag")
    assert empty.Points is None and decode(encode(empty)) == empty
    assert decode(encode([bag, empty])) == [bag, empty]
    wrong = data[:38] + struct.pack("<H", W.VT_ARRAY | W.VT_I4) + data[40:]
    with pytest.raises(W.WireError, match="record field Points"):
        decode(wrong)


@pytest.mark.parametrize("data, problem", [
    (struct.pack("<H", W.VT_I4) + b"\x01\x00", "truncated"),
    (struct.pack("<Hi", W.VT_I4, 1) + b"\x00", "left over"),
    (struct.pack("<H", 6), "cannot cross"),  # VT_CY
    (struct.pack("<H", W.VT_VARIANT), "cannot cross"),
    (struct.pack("<HI", W.VT_BSTR, 1000), "truncated BSTR"),
    (struct.pack("<HHIi", W.VT_ARRAY | W.VT_I4, 1, 1 << 30, 0), "does not fit"),
    (struct.pack("<HH", W.VT_ARRAY | W.VT_I4, 9), "dimensions"),
    (struct.pack("<HHIi", W.VT_ARRAY | W.VT_I4, 1, 2, 0x7FFFFFFF) + b"\0" * 8, "index range"),
    (struct.pack("<H", W.VT_RECORD) + b"\x11" * 16 + struct.pack("<I", 8) + b"\0" * 8,
     "unknown record"),
    (struct.pack("<H", W.VT_RECORD) + W.guid_bytes(POINT.guid) + struct.pack("<I", 4)
     + b"\0" * 4, "has 4 bytes, not 8"),
    ((struct.pack("<HHIi", W.VT_ARRAY | W.VT_VARIANT, 1, 1, 0)) * 9 + struct.pack("<HI", 3, 0),
     "nest"),
])
def test_malformed_values_are_refused(data, problem):
    with pytest.raises(W.WireError, match=problem):
        decode(data)


def test_values_that_cannot_cross_are_refused_before_sending():
    with pytest.raises(TypeError):
        encode(object())
    with pytest.raises(OverflowError):
        encode(1 << 64)


def test_frames_split_a_stream_and_refuse_oversized_headers():
    decoder = W.FrameDecoder()
    stream = W.frame(W.INVOKE, 1, b"abc") + W.frame(W.RELEASE, 2)
    decoder.feed(stream[:5])
    assert decoder.next() is None
    decoder.feed(stream[5:])
    assert decoder.next() == (W.INVOKE, 1, b"abc")
    assert decoder.next() == (W.RELEASE, 2, b"")
    decoder.feed(struct.pack("<IHI", W.MAX_PAYLOAD + 1, W.INVOKE, 3))
    with pytest.raises(W.WireError, match="exceeds the maximum"):
        decoder.next()


def test_constants_come_from_the_type_library():
    from ovra import constants
    assert constants.MONITOR_ON == 1 and constants.MONITOR_OFF == 0
    assert constants.OVRA_DISPLAYTYPE_HDMI == 8196
    assert constants.MONITOR_POWER_STATE(1) is constants.MONITOR_ON
    assert "OVRA_DISPLAY_STATUS" in dir(constants)
    assert _typelib.hresult_name(0x80004003) == "E_POINTER"
    assert _typelib.class_id("zendor") == "{917D8440-45E3-428F-A3FC-A61CC20E378F}"
