"""One connection to the server over its Unix socket: the peer check, the
handshake and request/reply calls."""

import collections
import os
import socket
import struct
import threading
import time

from . import _wire
from ._errors import (ComError, RPC_E_ACCESS_DENIED, RPC_E_DISCONNECTED, RPC_E_INVALID_DATA,
                      RPC_E_TIMEOUT, RPC_E_VERSION_MISMATCH, failed)

# How long the server has to connect and shake hands, unless an activation's
# own deadline comes first.
HANDSHAKE_TIMEOUT = 2.0
# How long a call waits for the server by default (seconds), as the C++ client does.
DEFAULT_CALL_TIMEOUT = 30.0
SOCKET_NAME = "ovraSDK.sock"
_HELLO = struct.Struct("<IHI")
_HEADER = _wire.HEADER
_RELEASE = struct.Struct("<QI")
# Releases wait for the next request up to this many, then go on their own.
MAX_PENDING_RELEASES = 64


# This process's id, kept current across fork without a system call per request.
_process = [os.getpid()]
os.register_at_fork(after_in_child=lambda: _process.__setitem__(0, os.getpid()))
_PEER = struct.Struct("3i")  # struct ucred: pid, uid, gid
_TIMEVAL = struct.Struct("ll")  # struct timeval: seconds, microseconds


def check_peer(sock, path):
    """The server must run as this user or as root."""
    try:
        pid, uid, gid = _PEER.unpack(sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                                     _PEER.size))
    except OSError:
        uid = -1
    if uid != os.geteuid() and uid != 0:
        raise ComError(RPC_E_ACCESS_DENIED,
                       description="the server at %s does not belong to this user" % path)


def checked_timeout(timeout):
    """timeout as set_timeout keeps it: seconds (a float above 0) or None."""
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or not timeout > 0:
        raise ValueError("the timeout is a number of seconds above 0, or None, not %r"
                         % (timeout,))
    return float(timeout) if timeout < 1 << 31 else None


def error_of(payload, what):
    """The ComError an Error frame carries."""
    try:
        r = _wire.Reader(payload)
        hr = r.i32()
        message = r.string()
        r.end()
    except _wire.WireError as e:
        return ComError(RPC_E_INVALID_DATA, description="malformed error from the server: %s" % e)
    return ComError(hr if failed(hr) else RPC_E_INVALID_DATA, what, message)


class Connection:
    def __init__(self, sock, path):
        self.sock = sock
        self.path = path
        self.pid = _process[0]
        self.server_pid = 0
        self.decoder = _wire.FrameDecoder()
        self.next_id = 1
        # Not reentrant: a proxy that goes away during a call only queues its release.
        self.lock = threading.Lock()
        self.closed = False
        self.timeout = None  # seconds a call waits for the server; None: for ever
        # The kernel's wait of the socket in seconds (None: for ever), when it is
        # not the timeout: a call that needed more than one recv or send.
        self.armed = None
        # Release requests of proxies that went away: they ride ahead of the
        # next request, in its frame (a Batch).
        self.releases = collections.deque()
        # Ids of the releases posted on their own whose replies have not come
        # yet: skipped by call().
        self.release_ids = set()
        # Request frames sent, the Hello included (tests count round trips).
        self.frames_sent = 0

    @classmethod
    def open(cls, path, timeout=DEFAULT_CALL_TIMEOUT, deadline=None):
        """Connects and shakes hands; ComError when no server answers or it refuses.
        Connecting and the handshake end by HANDSHAKE_TIMEOUT from now, or by
        deadline (time.monotonic()) when that comes first. Calls then wait timeout
        seconds for the server (set_timeout)."""
        handshake_by = time.monotonic() + HANDSHAKE_TIMEOUT
        if deadline is not None:
            handshake_by = min(handshake_by, deadline)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(max(handshake_by - time.monotonic(), 1e-6))
        try:
            sock.connect(path)
        except OSError as e:
            sock.close()
            raise ComError(RPC_E_DISCONNECTED,
                           description="no server at %s (%s)" % (path, e.strerror or e)) from None
        # Blocking from here, with the kernel's waits (SO_RCVTIMEO) set per recv.
        sock.settimeout(None)
        connection = cls(sock, path)
        try:
            check_peer(sock, path)
            connection.handshake(handshake_by)
        except BaseException:
            connection.close()
            raise
        connection.set_timeout(timeout)
        return connection

    def set_timeout(self, timeout):
        """How long a call waits for the server to take its request and to send
        each part of its answer, in seconds; None waits for ever. A call that runs
        out raises RPC_E_TIMEOUT and closes the connection (the late answer would
        be taken for the next call's)."""
        timeout = checked_timeout(timeout)
        self.timeout = timeout
        self._arm(timeout)

    def _arm(self, seconds):
        """Sets the kernel's waits of the socket: a call whose request and reply
        take one send and one recv costs no extra system call. A timeval of zero
        waits for ever; the smallest wait is one microsecond."""
        micros = 0 if seconds is None else max(1, round(seconds * 1e6))
        value = _TIMEVAL.pack(micros // 1000000, micros % 1000000)
        if not self.closed:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVTIMEO, value)
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, value)
        self.armed = seconds

    def _arm_rest(self, deadline, what):
        """Before a further recv or send of a call: the waits shrink to what is
        left of its deadline, so a server trickling its answer cannot stretch it."""
        if deadline is None:
            return
        left = deadline - time.monotonic()
        if left <= 0:
            raise self._timed_out(what)
        self._arm(left)

    def _timed_out(self, what):
        self.close()
        return ComError(RPC_E_TIMEOUT, description="%s within %g s; the connection is closed"
                        % (what, self.timeout if self.timeout is not None else 0))

    def handshake(self, deadline=None):
        """Hello both ways, all of it by deadline (time.monotonic()), if given."""
        self.timeout = None if deadline is None else max(deadline - time.monotonic(), 0)
        self._arm_rest(deadline, "no handshake from the server")
        # The server speaks first, so a refusal arrives before anything is sent.
        message_type, _, payload = self.receive(deadline)
        if message_type == _wire.ERROR:
            raise error_of(payload, "")
        try:
            if message_type != _wire.HELLO or len(payload) != _HELLO.size:
                raise ValueError
            magic, version, server_pid = _HELLO.unpack(payload)
            if magic != _wire.MAGIC:
                raise ValueError
        except ValueError:
            raise ComError(RPC_E_INVALID_DATA, description="the peer at %s does not speak this "
                           "protocol" % self.path) from None
        if version != _wire.VERSION:
            raise ComError(RPC_E_VERSION_MISMATCH,
                           description="the server speaks protocol version %d, this client %d"
                           % (version, _wire.VERSION))
        self.server_pid = server_pid
        reply = self.call(_wire.HELLO, _HELLO.pack(_wire.MAGIC, _wire.VERSION, os.getpid()),
                          deadline=deadline)
        hr = status_of(reply)
        if failed(hr):
            raise ComError(hr, description="handshake refused")

    @property
    def alive(self):
        return not self.closed and self.pid == _process[0]

    def close(self):
        if not self.closed:
            self.closed = True
            self.releases.clear()
            self.release_ids.clear()
            self.sock.close()

    def _send(self, message_type, payload, deadline=None):
        self.frames_sent += 1
        request_id = self.next_id
        self.next_id = (self.next_id + 1) & 0xFFFFFFFF or 1  # 0 answers nothing in particular
        frame = memoryview(_HEADER.pack(len(payload), message_type, request_id) + payload)
        try:
            sent = self.sock.send(frame)
            while sent < len(frame):
                self._arm_rest(deadline, "the server took no request")
                sent += self.sock.send(frame[sent:])
        except BlockingIOError:  # SO_SNDTIMEO: part of the frame may be out
            raise self._timed_out("the server took no request") from None
        except OSError:
            self.close()
            raise ComError(RPC_E_DISCONNECTED, description="the server closed the connection") \
                from None
        return request_id

    def _recv(self):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:  # SO_RCVTIMEO
            raise self._timed_out("no answer from the server") from None
        except socket.timeout:  # the handshake's or shutdown's own wait
            raise ComError(RPC_E_TIMEOUT, description="no answer from the server in time") \
                from None
        except OSError:
            data = b""
        if not data:
            self.close()
            raise ComError(RPC_E_DISCONNECTED, description="the server closed the connection")
        return data

    def receive(self, deadline=None):
        """The next frame. Its first recv waits as the socket is set; any further
        one only for what is left until deadline (time.monotonic()), if given."""
        if not self.decoder.buffer and not self.closed:
            # Usually one recv brings exactly one frame.
            data = self._recv()
            if len(data) >= _HEADER.size:
                length, message_type, request_id = _HEADER.unpack_from(data)
                if len(data) == _HEADER.size + length:
                    return message_type, request_id, data[_HEADER.size:]
            self.decoder.feed(data)
        while True:
            try:
                got = self.decoder.next()
            except _wire.WireError as e:
                self.close()
                raise ComError(RPC_E_INVALID_DATA, description=str(e)) from None
            if got is not None:
                return got
            if self.closed:
                raise ComError(RPC_E_DISCONNECTED, description="not connected")
            self._arm_rest(deadline, "no answer from the server")
            self.decoder.feed(self._recv())

    def call(self, message_type, payload=b"", what="", deadline=None):
        """Sends a request and returns its reply's payload. An Error reply is raised.
        The whole call ends by the timeout from now (or by deadline, a
        time.monotonic() value, when given)."""
        with self.lock:
            if self.closed or self.pid != _process[0]:
                raise ComError(RPC_E_DISCONNECTED, what, "not connected to the server")
            if deadline is None and self.timeout is not None:
                deadline = time.monotonic() + self.timeout
            try:
                sent_type, calls = message_type, None
                if len(self.releases) >= _wire.MAX_BATCH_CALLS:
                    self.flush_releases(deadline)  # more than one batch holds
                if self.releases and message_type != _wire.BATCH:
                    # The releases ride ahead of the request, in one Batch frame
                    # that runs every call: a failing release stops nothing.
                    calls = self._take_releases() + [(message_type, payload)]
                    sent_type = _wire.BATCH
                    payload = _wire.batch_payload(_wire.BATCH_RUN_ALL, calls)
                request_id = self._send(sent_type, payload, deadline)
                reply_type, reply_id, reply = self.receive(deadline)
                while reply_id in self.release_ids:
                    self.release_ids.discard(reply_id)  # the late reply to a Release
                    self._arm_rest(deadline, "no answer from the server")
                    reply_type, reply_id, reply = self.receive(deadline)
                # Request id 0 carries errors about the connection itself, which ends.
                if reply_id != request_id and not (reply_id == 0 and
                                                   reply_type == _wire.ERROR):
                    self.close()
                    raise ComError(RPC_E_INVALID_DATA, what,
                                   "the server answered request %d, which this client did "
                                   "not send or has had its answer to; the connection is "
                                   "closed" % reply_id)
                # The server answers in order: releases sent before this request
                # and not answered by now never will be.
                self.release_ids.clear()
                if calls is not None and reply_type == _wire.BATCH | _wire.REPLY_BIT:
                    reply_type, reply = self._last_of_batch(reply, len(calls), what)
                if reply_type == _wire.ERROR:
                    raise error_of(reply, what)
                if reply_type != message_type | _wire.REPLY_BIT:
                    raise ComError(RPC_E_INVALID_DATA, what,
                                   "expected the reply to 0x%04X, got 0x%04X"
                                   % (message_type, reply_type))
                return reply
            except ComError as e:
                if e.hresult != RPC_E_TIMEOUT or e.member or not what:
                    raise
                raise ComError(e.hresult, what, e.description) from None
            finally:
                # Waits shrunk for this call's further recvs are the timeout again.
                if self.armed != self.timeout and not self.closed:
                    self._arm(self.timeout)

    def call_batch(self, mode, calls, what=""):
        """Sends calls ((message type, payload) pairs) in one Batch frame and
        returns the (reply type, payload) of each that ran. The waiting releases
        ride ahead of them in a batch that runs every call; ahead of one that
        stops at a failure they go in a frame of their own, so a failing
        release stops nothing."""
        with self.lock:
            if mode == _wire.BATCH_STOP_AT_FAILURE:
                self.flush_releases()
            riding = self._take_releases(max(_wire.MAX_BATCH_CALLS - len(calls), 0))
        reply = self.call(_wire.BATCH, _wire.batch_payload(mode, riding + calls), what)
        try:
            replies = _wire.batch_replies(reply)
        except _wire.WireError as e:
            raise ComError(RPC_E_INVALID_DATA, what, "malformed Batch reply: %s" % e) from None
        if len(replies) < len(riding) or len(replies) > len(riding) + len(calls):
            raise ComError(RPC_E_INVALID_DATA, what, "a Batch reply with %d replies for %d calls"
                           % (len(replies), len(riding) + len(calls)))
        return replies[len(riding):]

    def _take_releases(self, limit=_wire.MAX_BATCH_CALLS - 1):
        calls = []
        while self.releases and len(calls) < limit:
            calls.append((_wire.RELEASE, _RELEASE.pack(*self.releases.popleft())))
        return calls

    def _last_of_batch(self, payload, count, what):
        """The reply of a batch's last call, the caller's request."""
        try:
            replies = _wire.batch_replies(payload)
        except _wire.WireError as e:
            raise ComError(RPC_E_INVALID_DATA, what, "malformed Batch reply: %s" % e) from None
        if len(replies) != count:
            raise ComError(RPC_E_INVALID_DATA, what, "a Batch reply with %d replies for %d calls"
                           % (len(replies), count))
        return replies[-1]

    def release(self, ref, count):
        """Gives count references back; called when a proxy goes away, possibly
        while a call of this thread is decoding. The release goes with the next
        request, or, once MAX_PENDING_RELEASES wait, in a Batch of its own."""
        if not self.alive:
            return
        self.releases.append((ref, count))
        if len(self.releases) >= MAX_PENDING_RELEASES and self.lock.acquire(blocking=False):
            try:
                self.flush_releases()
            finally:
                self.lock.release()

    def flush_releases(self, deadline=None):
        """Posts the waiting releases in one Batch now; call() skips its reply,
        so releasing costs no round trip."""
        while self.releases and self.alive:
            payload = _wire.batch_payload(_wire.BATCH_RUN_ALL,
                                          self._take_releases(_wire.MAX_BATCH_CALLS))
            try:
                self.release_ids.add(self._send(_wire.BATCH, payload, deadline))
            except ComError:
                return


def status_of(payload):
    try:
        r = _wire.Reader(payload)
        hr = r.i32()
        r.end()
        return hr & 0xFFFFFFFF
    except _wire.WireError as e:
        raise ComError(RPC_E_INVALID_DATA, description="malformed status reply: %s" % e) from None
