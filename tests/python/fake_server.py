"""A scripted peer of the binding for what the real server's objects do not
show yet ([out] parameters, records, exception information): it speaks the wire
protocol on a socket of its own and serves objects described by the test."""

import os
import socket
import struct
import threading

from ovra import _wire

S_OK = 0


class Ref:
    """An object reference in a result."""

    def __init__(self, ref):
        self.ref = ref


class FakeObject:
    """interface: an _wire.Interface or None (no type information); serve(dispid,
    flags, args) -> (hr, result, {argument index: new value}, (scode, description))."""

    def __init__(self, interface, serve):
        self.interface = interface
        self.serve = serve


class FakeServer:
    def __init__(self, directory):
        self.path = os.path.join(str(directory), "fake.sock")
        self.objects = {}
        self.requests = []  # (type, payload) of every request after the handshake
        self.batches = []  # the payload of every Batch frame (its calls are in requests)
        self.silent = False  # True: answers the handshake and nothing after it
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(self.path)
        self.listener.listen()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def add(self, ref, obj):
        self.objects[ref] = obj

    def close(self):
        self.listener.close()
        self.thread.join(5)

    def codec(self):
        return _wire.VariantCodec(lambda v: v.ref if isinstance(v, Ref) else None,
                                  lambda ref, vt: ref, _find_record)

    def run(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        with conn:
            conn.sendall(_wire.frame(_wire.HELLO, 0, struct.pack("<IHI", _wire.MAGIC, 1,
                                                                 os.getpid())))
            decoder = _wire.FrameDecoder()
            while True:
                try:
                    data = conn.recv(65536)
                except OSError:
                    return
                if not data:
                    return
                decoder.feed(data)
                while True:
                    got = decoder.next()
                    if got is None:
                        break
                    message_type, request_id, payload = got
                    if self.silent and message_type != _wire.HELLO:
                        continue
                    reply = self.answer(message_type, payload)
                    try:
                        conn.sendall(_wire.frame(message_type | _wire.REPLY_BIT, request_id,
                                                 reply))
                    except OSError:
                        return

    def answer(self, message_type, payload):
        if message_type == _wire.HELLO:
            return struct.pack("<i", S_OK)
        if message_type == _wire.BATCH:
            # Every call is answered and recorded as if it had come alone.
            self.batches.append(payload)
            r = _wire.Reader(payload)
            r.u32()
            calls = [(r.u16(), bytes(r.take(r.u32(), "call"))) for _ in range(r.u32())]
            w = _wire.Writer()
            w.i32(S_OK)
            w.u32(len(calls))
            for call_type, call_payload in calls:
                reply = self.answer(call_type, call_payload)
                w.u16(call_type | _wire.REPLY_BIT)
                w.u32(len(reply))
                w.raw(reply)
            return w.bytes()
        self.requests.append((message_type, payload))
        r = _wire.Reader(payload)
        w = _wire.Writer()
        if message_type == _wire.RELEASE:
            ref = r.u64()
            self.objects.pop(ref, None)
            w.i32(S_OK)
        elif message_type == _wire.GET_TYPE_INFO:
            obj = self.objects[r.u64()]
            if obj.interface is None:
                w.i32(0x80004001 - (1 << 32))  # E_NOTIMPL
                _wire.write_interface(w, _wire.Interface("", "{00000000-0000-0000-0000-"
                                                         "000000000000}", []))
            else:
                w.i32(S_OK)
                _wire.write_interface(w, obj.interface)
        elif message_type == _wire.GET_IDS_OF_NAMES:
            obj = self.objects[r.u64()]
            r.u32()
            names = [r.string() for _ in range(r.u32())]
            w.i32(S_OK)
            w.u32(len(names))
            for name in names:
                w.i32(obj.serve("name", name) if obj.serve else -1)
        elif message_type == _wire.INVOKE:
            obj = self.objects[r.u64()]
            dispid, flags, _lcid = r.i32(), r.u16(), r.u32()
            codec = self.codec()
            args = []
            for _ in range(r.u32()):
                by_ref = r.u8()
                args.append((codec.read(r), bool(by_ref)))
            named = [r.i32() for _ in range(r.u32())]
            hr, result, outs, exception = obj.serve(dispid, flags, args, named)
            w.i32(hr if hr < (1 << 31) else hr - (1 << 32))
            codec.write(w, result)
            w.u32(0)
            w.u16(0)
            w.i32(exception[0] if exception else 0)
            w.string("Fake")
            w.string(exception[1] if exception else "")
            w.u32(len(outs))
            for index, value in outs.items():
                w.u32(index)
                codec.write(w, value)
        return w.bytes()


def _find_record(guid):
    from ovra import _typelib
    return _typelib.record_by_guid(guid)


def method(dispid, name, *params, kind=_wire.METHOD):
    """A member: params are (name, vt, type name, direction)."""
    return _wire.Member(dispid, name, kind, [_wire.Param(*p) for p in params])
