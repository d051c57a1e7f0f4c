#!/usr/bin/env python3
"""The per-call cost of the Python binding: a property get
(ConnectedDisplays.DisplayID) against the real server, beside a raw Unix-socket
ping-pong in Python of the same request and reply bytes, in the same run.

    python3 bench/python_call_bench.py [--quick] [--count CALLS] [--server PATH]

Registers the server per user in a temporary OVRA_HOME and OVRA_RUNTIME_DIR and
removes them at the end. Prints a report, then RESULT and GOAL lines.
"""

import argparse
import os
import pathlib
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "python"))

GOAL_RATIO = 2.0


class Recorder:
    """Stands in for a connection's socket and keeps the bytes of one call."""

    def __init__(self, sock):
        self.sock, self.sent, self.received = sock, b"", b""

    def sendall(self, data):
        self.sent += data
        return self.sock.sendall(data)

    def send(self, data):
        sent = self.sock.send(data)
        self.sent += bytes(data[:sent])
        return sent

    def recv(self, size):
        data = self.sock.recv(size)
        self.received += data
        return data

    def __getattr__(self, name):
        return getattr(self.sock, name)


def echo(sock, request_size, reply):
    """The partner of the raw ping-pong: reads a request, writes the reply."""
    fd = sock.fileno()
    while True:
        got = 0
        while got < request_size:
            data = os.read(fd, request_size - got)
            if not data:
                os._exit(0)
            got += len(data)
        os.write(fd, reply)


def raw_round_trips(sock, request, reply_size, count, samples):
    clock = time.perf_counter_ns
    for _ in range(count):
        start = clock()
        sock.sendall(request)
        got = 0
        while got < reply_size:
            got += len(sock.recv(reply_size - got))
        samples.append(clock() - start)


def binding_gets(entry, count, samples):
    clock = time.perf_counter_ns
    for _ in range(count):
        start = clock()
        entry.DisplayID
        samples.append(clock() - start)


def p99(samples):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer calls and rounds")
    parser.add_argument("--count", type=int, help="calls per round")
    parser.add_argument("--server", default=os.environ.get("OVRA_BENCH_SERVER") or
                        str(REPOSITORY / "build" / "default" / "bin" / "ovraSDK"))
    args = parser.parse_args()
    rounds = 6 if args.quick else 20
    count = args.count or (1000 if args.quick else 2500)

    home = tempfile.mkdtemp(prefix="ovra-bench-home-")
    runtime = tempfile.mkdtemp(prefix="ovra-bench-run-")
    os.chmod(runtime, 0o700)
    os.environ.update(OVRA_HOME=home, OVRA_RUNTIME_DIR=runtime)
    os.environ.pop("OVRA_MACHINE", None)
    import ovra
    from ovra import _client
    partner = None
    try:
        subprocess.run([args.server, "/RegServerPerUser"], check=True)
        entry = ovra.Dispatch("Zendor").Display.GetConnectedDisplays()[0]
        entry.DisplayID  # the type is known from here on: one round trip per get

        connection = _client.current_session().connection
        recorder = connection.sock = Recorder(connection.sock)
        entry.DisplayID
        connection.sock = recorder.sock
        request, reply = recorder.sent, recorder.received

        ours, theirs = socket.socketpair()
        partner = os.fork()
        if partner == 0:
            ours.close()
            echo(theirs, len(request), reply)
        theirs.close()

        raw, binding = [], []
        raw_round_trips(ours, request, len(reply), 2000, [])
        binding_gets(entry, 2000, [])
        for _ in range(rounds):
            raw_round_trips(ours, request, len(reply), count, raw)
            binding_gets(entry, count, binding)
        ours.close()

        raw_median = statistics.median(raw) / 1000
        get_median = statistics.median(binding) / 1000
        ratio = get_median / raw_median
        print("Python binding: %d rounds of %d calls each, alternating" % (rounds, count))
        print("  request %d bytes, reply %d bytes (the property get's own frames)"
              % (len(request), len(reply)))
        print("  raw ping-pong   median %7.2f us  p99 %7.2f us" % (raw_median, p99(raw) / 1000))
        print("  property get    median %7.2f us  p99 %7.2f us" % (get_median,
                                                                  p99(binding) / 1000))
        print("  ratio %.2f (goal <= %.1f)" % (ratio, GOAL_RATIO))
        print("RESULT python_raw_pingpong_median %.3f us" % raw_median)
        print("RESULT python_raw_pingpong_p99 %.3f us" % (p99(raw) / 1000))
        print("RESULT python_get_median %.3f us" % get_median)
        print("RESULT python_get_p99 %.3f us" % (p99(binding) / 1000))
        print("GOAL python_get_vs_raw %.2f %.1f %s" % (ratio, GOAL_RATIO,
                                                       "met" if ratio <= GOAL_RATIO else "missed"))
    finally:
        if partner:
            os.waitpid(partner, 0)
        ovra.shutdown(wait=15)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    main()
