"""The client's time limits hold for a whole call and a whole handshake, however
the server cuts up its answer, and answers to requests the client did not send
end the connection."""

import os
import socket
import struct
import threading
import time

import pytest

import conftest  # noqa: F401  (puts the binding on the path)
from ovra import _connection, _wire, ComError

HELLO = _wire.frame(_wire.HELLO, 0, struct.pack("<IHI", _wire.MAGIC, _wire.VERSION, os.getpid()))
STATUS_OK = struct.pack("<i", 0)


class ScriptedPeer:
    """A server socket whose one connection runs script(conn) on a thread."""

    def __init__(self, directory, script):
        self.path = str(directory / "peer.sock")
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(self.path)
        self.listener.listen()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, args=(script,), daemon=True)
        self.thread.start()

    def run(self, script):
        conn, _ = self.listener.accept()
        _decoders.pop(conn.fileno(), None)
        with conn:
            try:
                script(self, conn)
            except OSError:
                pass
            self.stop.wait(10)

    def trickle(self, conn, data, pause):
        for i in range(len(data)):
            if self.stop.is_set():
                return
            conn.sendall(data[i:i + 1])
            time.sleep(pause)

    def close(self):
        self.stop.set()
        self.listener.close()
        self.thread.join(10)


_decoders = {}


def read_frame(conn):
    decoder = _decoders.setdefault(conn.fileno(), _wire.FrameDecoder())
    while True:
        got = decoder.next()
        if got is not None:
            return got
        data = conn.recv(65536)
        if not data:
            raise OSError("closed")
        decoder.feed(data)


def shake_hands(conn):
    conn.sendall(HELLO)
    _, request_id, _ = read_frame(conn)
    conn.sendall(_wire.frame(_wire.HELLO | _wire.REPLY_BIT, request_id, STATUS_OK))


@pytest.fixture
def peer(tmp_path):
    peers = []

    def make(script):
        peers.append(ScriptedPeer(tmp_path, script))
        return peers[-1]
    yield make
    for p in peers:
        p.close()


def test_a_trickled_reply_ends_the_call_at_its_timeout(peer):
    def script(p, conn):
        shake_hands(conn)
        _, request_id, _ = read_frame(conn)
        # A whole reply, a byte every 100 ms: 1.4 s, with each recv's wait only 0.5 s.
        p.trickle(conn, _wire.frame(_wire.GET_STATUS_LINES | _wire.REPLY_BIT, request_id,
                                    STATUS_OK + STATUS_OK), 0.1)
    connection = _connection.Connection.open(peer(script).path, timeout=0.5)
    started = time.monotonic()
    with pytest.raises(ComError) as caught:
        connection.call(_wire.GET_STATUS_LINES, b"", "GetStatusLines")
    elapsed = time.monotonic() - started
    assert caught.value.name == "RPC_E_TIMEOUT"
    assert elapsed < 1.2, "the call took %.1f s against a timeout of 0.5 s" % elapsed
    assert connection.closed


def test_a_trickled_hello_ends_at_the_handshake_deadline(peer):
    path = peer(lambda p, conn: p.trickle(conn, HELLO, 0.1)).path
    started = time.monotonic()
    with pytest.raises(ComError) as caught:
        _connection.Connection.open(path, deadline=time.monotonic() + 0.5)
    elapsed = time.monotonic() - started
    assert caught.value.name == "RPC_E_TIMEOUT"
    assert elapsed < 1.2, "the handshake took %.1f s against 0.5 s" % elapsed


@pytest.mark.parametrize("answered", ["a later id", "an earlier id", "its own id and then another"])
def test_answers_to_requests_not_sent_end_the_connection(peer, answered):
    def script(p, conn):
        shake_hands(conn)
        _, request_id, _ = read_frame(conn)
        reply_type = _wire.GET_STATUS_LINES | _wire.REPLY_BIT
        if answered == "its own id and then another":
            conn.sendall(_wire.frame(reply_type, request_id, STATUS_OK + STATUS_OK))
            _, request_id, _ = read_frame(conn)
            request_id -= 1
        else:
            request_id += 100 if answered == "a later id" else -1
        # Over and over: a client that skips them never returns.
        while not p.stop.is_set():
            conn.sendall(_wire.frame(reply_type, request_id, STATUS_OK + STATUS_OK))
            time.sleep(0.01)
    connection = _connection.Connection.open(peer(script).path, timeout=5)
    if answered == "its own id and then another":
        connection.call(_wire.GET_STATUS_LINES, b"", "GetStatusLines")
    outcome = []

    def call():
        try:
            connection.call(_wire.GET_STATUS_LINES, b"", "GetStatusLines")
            outcome.append(None)
        except ComError as e:
            outcome.append(e)
    caller = threading.Thread(target=call, daemon=True)
    caller.start()
    caller.join(3)  # the watchdog: skipping them, the call would never return
    assert outcome, "the call did not return"
    assert outcome[0] is not None and outcome[0].name == "RPC_E_INVALID_DATA", outcome
    assert "which this client did not send" in outcome[0].description
    assert connection.closed


def batch_reply(*replies):
    w = _wire.Writer()
    w.i32(0)
    w.u32(len(replies))
    for reply_type, payload in replies:
        w.u16(reply_type | _wire.REPLY_BIT)
        w.u32(len(payload))
        w.raw(payload)
    return w.bytes()


def test_replies_to_posted_releases_are_skipped(peer):
    def script(p, conn):
        shake_hands(conn)
        for _ in range(2):  # a batch of posted releases, then the call
            message_type, request_id, _ = read_frame(conn)
            conn.sendall(_wire.frame(message_type | _wire.REPLY_BIT, request_id,
                                     batch_reply((_wire.RELEASE, STATUS_OK))
                                     if message_type == _wire.BATCH else STATUS_OK + STATUS_OK))
    connection = _connection.Connection.open(peer(script).path, timeout=5)
    connection.releases.extend([(7, 1), (8, 1)])
    with connection.lock:
        connection.flush_releases()
    assert connection.call(_wire.GET_STATUS_LINES, b"", "GetStatusLines") == STATUS_OK + STATUS_OK
    assert not connection.closed
    assert connection.release_ids == set()


@pytest.mark.parametrize("replies, problem", [
    # The call's own reply is the batch's last.
    ([(_wire.RELEASE, STATUS_OK), (_wire.GET_STATUS_LINES, STATUS_OK + STATUS_OK)], None),
    ([(_wire.RELEASE, STATUS_OK)], "1 replies for 2 calls"),
])
def test_releases_ride_ahead_of_the_next_request_in_its_frame(peer, replies, problem):
    seen = []

    def script(p, conn):
        shake_hands(conn)
        message_type, request_id, payload = read_frame(conn)
        seen.append((message_type, payload))
        conn.sendall(_wire.frame(_wire.BATCH | _wire.REPLY_BIT, request_id, batch_reply(*replies)))
    connection = _connection.Connection.open(peer(script).path, timeout=5)
    connection.releases.append((7, 2))
    if problem is None:
        assert connection.call(_wire.GET_STATUS_LINES, b"", "GetStatusLines") == \
            STATUS_OK + STATUS_OK
    else:
        with pytest.raises(ComError) as raised:
            connection.call(_wire.GET_STATUS_LINES, b"", "GetStatusLines")
        assert raised.value.name == "RPC_E_INVALID_DATA" and problem in raised.value.description
    assert seen[0][0] == _wire.BATCH
    assert seen[0][1] == _wire.batch_payload(_wire.BATCH_RUN_ALL, [
        (_wire.RELEASE, struct.pack("<QI", 7, 2)), (_wire.GET_STATUS_LINES, b"")])
    assert not connection.releases
