"""The binding's calls against a scripted peer: [out] and [in, out] parameters,
records, exception information, assignments by reference, objects without
type information and the release of references."""

import gc
import struct
import time

import pytest

import ovra
from ovra import _client, _connection, _typelib, _wire
from fake_server import FakeObject, FakeServer, Ref, method

W = _wire
PAIR = _typelib.add_record("TestPair", "{6F1C2A52-1B0E-4C8A-9D53-0A1B2C3D4E5F}", 12, [
    ("Left", 0, W.VT_I4, ""), ("Right", 4, W.VT_R4, ""), ("On", 8, W.VT_BOOL, ""),
    ("State", 10, W.VT_UI2, ""),
])

CALC = W.Interface("ICalc", "{7A0D4D0E-8E1B-4B8B-A8B9-5C2D41A1C0DE}", [
    method(1, "Divide", ("a", W.VT_I4, "", W.IN), ("b", W.VT_I4, "", W.IN),
           ("remainder", W.VT_I4, "", W.OUT), ("quotient", W.VT_I4, "", W.RETVAL)),
    method(2, "Shout", ("text", W.VT_BSTR, "", W.IN_OUT)),
    method(3, "Pair", ("pair", W.VT_RECORD, "TestPair", W.RETVAL), kind=W.PROPERTY_GET),
    method(3, "Pair", ("pair", W.VT_RECORD, "TestPair", W.IN), kind=W.PROPERTY_PUT),
    method(4, "Fail"),
    method(5, "Child", ("child", W.VT_DISPATCH, "ICalc", W.RETVAL), kind=W.PROPERTY_GET),
    method(5, "Child", ("child", W.VT_DISPATCH, "ICalc", W.IN), kind=W.PROPERTY_PUTREF),
    method(6, "Grid", ("grid", W.VT_ARRAY | W.VT_I4, "", W.RETVAL)),
    # An Error mask: the description names its enumeration beside the unsigned long.
    method(7, "Error", ("error", W.VT_UI4, "DISPLAY_ERROR_CODES", W.RETVAL), kind=W.PROPERTY_GET),
    method(8, "Count", ("count", W.VT_UI4, "", W.RETVAL), kind=W.PROPERTY_GET),
])


class Calc:
    def __init__(self):
        self.calls = []
        self.pair = ovra.Record("TestPair", Left=-3, Right=1.5, On=True, State=7)

    def __call__(self, dispid, flags, args, named):
        self.calls.append((dispid, flags, args, named))
        values = [v for v, _ in reversed(args)]  # in the member's order
        if dispid == 1:
            a, b, _ = values
            return 0, a // b, {0: a % b}, None
        if dispid == 2:
            return 0, None, {0: values[0].upper() + "!"}, None
        if dispid == 3 and flags == W.DISPATCH_PROPERTYGET:
            return 0, self.pair, {}, None
        if dispid == 3:
            self.pair = values[0]
            return 0, None, {}, None
        if dispid == 4:
            return 0x80020009, None, {}, (0x80004005 - (1 << 32), "the device is busy")
        if dispid == 5 and flags == W.DISPATCH_PROPERTYGET:
            return 0, Ref(8), {}, None  # a second object
        if dispid == 5:
            return 0, None, {}, None
        if dispid == 6:
            return 0, [[1, 2, 3], [4, 5, 6]], {}, None
        if dispid in (7, 8):
            return 0, 8 | 8192, {}, None
        return 0x80020003, None, {}, None


@pytest.fixture
def peer(tmp_path):
    fake = FakeServer(tmp_path)
    calc = Calc()
    fake.add(7, FakeObject(CALC, calc))
    fake.add(8, FakeObject(CALC, calc))
    session = _client.Session(_connection.Connection.open(fake.path))
    yield fake, calc, session
    session.connection.close()
    fake.close()


def test_out_parameters_come_back_after_the_result(peer):
    fake, calc, session = peer
    obj = session.from_ref(7)
    assert obj.Divide(17, 5) == (3, 2)
    assert obj.Divide(17, b=5) == (3, 2)
    assert obj.Divide(17, 5, None) == (3, 2)  # a placeholder for the [out] parameter
    # [out] storage goes by reference, of the declared type; the last argument first.
    _, _, args, named = calc.calls[0]
    assert args == [(0, True), (5, False), (17, False)] and named == []
    # [in, out]: the new value, after the (empty) result.
    assert obj.Shout("hi") == (None, "HI!")
    assert calc.calls[-1][2] == [("hi", True)]


def test_records_are_objects_with_attributes(peer):
    _, calc, session = peer
    obj = session.from_ref(7)
    pair = obj.Pair
    assert (pair.Left, pair.Right, pair.On, pair.State) == (-3, 1.5, True, 7)
    assert dir(pair) == ["Left", "On", "Right", "State"]
    pair.Left = 40
    obj.Pair = pair
    assert calc.pair == pair and calc.pair is not pair
    with pytest.raises(AttributeError):
        pair.Middle = 1
    with pytest.raises(LookupError):
        ovra.Record("NoSuchRecord")


def test_exception_information_reaches_the_error(peer):
    _, _, session = peer
    with pytest.raises(ovra.ComError) as caught:
        session.from_ref(7).Fail()
    error = caught.value
    assert (error.name, error.member) == ("DISP_E_EXCEPTION", "ICalc.Fail")
    assert error.scode == 0x80004005
    assert error.description == "Fake: the device is busy 0x80004005"


def test_objects_are_assigned_by_reference_and_typed_from_the_declaration(peer):
    fake, calc, session = peer
    obj = session.from_ref(7)
    child = obj.Child
    # The declared interface was known: no GetTypeInfo for the child.
    assert [t for t, _ in fake.requests].count(W.GET_TYPE_INFO) == 1
    assert child._ref == 8 and dir(child) == dir(obj)
    obj.Child = child
    obj.Child = None
    dispid, flags, args, named = calc.calls[-2]
    assert (dispid, flags, args, named) == (5, W.DISPATCH_PROPERTYPUTREF, [(8, False)],
                                            [W.DISPID_PROPERTYPUT])
    assert calc.calls[-1][2] == [(0, False)]  # the null object reference


def test_arrays_of_two_dimensions_are_nested_lists(peer):
    _, _, session = peer
    assert session.from_ref(7).Grid() == [[1, 2, 3], [4, 5, 6]]


def test_one_proxy_per_reference_releases_all_its_counts_at_once(peer):
    fake, _, session = peer
    first = session.from_ref(7)
    assert session.from_ref(7) is first and first._counts == 2
    del first
    gc.collect()
    other = session.from_ref(8)
    other.Divide(1, 1)  # the next request carries the release before it
    releases = [struct.unpack("<QI", p) for t, p in fake.requests if t == W.RELEASE]
    assert releases == [(7, 2)]
    assert len(fake.batches) == 1  # in the request's own frame


def test_an_object_without_type_information_is_reached_by_name(tmp_path):
    fake = FakeServer(tmp_path)
    seen = []

    def serve(dispid, flags=None, args=None, named=None):
        if dispid == "name":
            return {"level": 4}.get(flags.lower(), -1)
        seen.append((dispid, flags, args, named))
        return 0, 12, {}, None

    fake.add(3, FakeObject(None, serve))
    session = _client.Session(_connection.Connection.open(fake.path))
    try:
        obj = session.from_ref(3)
        assert obj.Level == 12 and obj.level == 12
        obj.Level = 5
        assert seen[-1] == (4, W.DISPATCH_PROPERTYPUT, [(5, False)], [W.DISPID_PROPERTYPUT])
        # One lookup per name, cached.
        assert [t for t, _ in fake.requests].count(W.GET_IDS_OF_NAMES) == 1
        with pytest.raises(ovra.UnknownMemberError):
            obj.Depth
        assert dir(obj) == [] and repr(obj) == "<ovra IDispatch>"
    finally:
        session.connection.close()
        fake.close()


def test_an_error_mask_carries_the_names_of_its_codes(peer):
    fake, calc, session = peer
    obj = session.from_ref(7)
    error = obj.Error
    assert isinstance(error, ovra.ErrorMask) and error == 8200
    assert error.names == ("DISPLAY_GET_EDID_FAILED", "DISPLAY_INVALID_DISPLAY_ID")
    assert str(error) == "8200 DISPLAY_GET_EDID_FAILED|DISPLAY_INVALID_DISPLAY_ID"
    assert "%s" % error == str(error) and "%d" % error == "8200" and error & 8 == 8
    assert repr(error) == "<DISPLAY_ERROR_CODES 8200 DISPLAY_GET_EDID_FAILED|" \
        "DISPLAY_INVALID_DISPLAY_ID>"
    assert error.enumeration is ovra.constants.DISPLAY_ERROR_CODES
    # Another unsigned long stays a plain number.
    assert type(obj.Count) is int


FLAGS = _typelib.enum.IntEnum("FLAGS", [("NONE", 0), ("ONE", 1), ("PAIR", 0x80000200 - (1 << 32)),
                                        ("HIGH", 0x400)])
PLAIN = _typelib.enum.IntEnum("PLAIN", [("NONE", 0), ("ONE", 1), ("TWO", 2), ("THREE", 3)])


@pytest.mark.parametrize("enumeration, value, names", [
    (FLAGS, 0, ()),
    (FLAGS, 1, ("ONE",)),
    (FLAGS, 0x80000601, ("ONE", "PAIR", "HIGH")),
    (FLAGS, 0x210, ("0x10", "0x200")),  # half of a two-bit member, a bit of none
    (PLAIN, 3, ("THREE",)),
    (PLAIN, 2, ("TWO",)),
    (PLAIN, 4, ()),
])
def test_codes_are_named_as_flags_or_as_one_value(enumeration, value, names):
    assert _typelib.code_names(enumeration, value) == names
    assert str(ovra.ErrorMask(value, enumeration)) == \
        ("%d %s" % (value, "|".join(names)) if names else "%d" % value)


def test_a_server_that_never_answers_times_out_and_the_connection_closes(tmp_path):
    fake = FakeServer(tmp_path)
    fake.add(7, FakeObject(CALC, Calc()))
    fake.silent = True
    connection = _connection.Connection.open(fake.path, timeout=0.2)
    session = _client.Session(connection)
    try:
        obj = session.from_ref(7)
        start = time.monotonic()
        with pytest.raises(ovra.ComError) as caught:
            obj.Divide(1, 1)
        assert time.monotonic() - start < 5
        assert caught.value.name == "RPC_E_TIMEOUT" and caught.value.hresult == 0x8001011F
        assert caught.value.member == "GetTypeInfo"
        assert "within 0.2 s" in caught.value.description
        # A late answer would be taken for the next call's: the connection is gone.
        assert connection.closed and not connection.alive
        with pytest.raises(ovra.ComError) as caught:
            obj.Divide(1, 1)
        assert caught.value.name == "RPC_E_DISCONNECTED"
    finally:
        connection.close()
        fake.close()


def test_the_call_timeout_has_a_default_and_is_checked():
    assert _connection.DEFAULT_CALL_TIMEOUT == 30.0 and ovra.timeout() == 30.0
    for bad in (0, -1, "5", True, float("nan")):
        with pytest.raises(ValueError):
            ovra.set_timeout(bad)
    assert ovra.timeout() == 30.0
    try:
        ovra.set_timeout(None)
        assert ovra.timeout() is None
        ovra.set_timeout(2)
        assert ovra.timeout() == 2.0
    finally:
        ovra.set_timeout(_connection.DEFAULT_CALL_TIMEOUT)
