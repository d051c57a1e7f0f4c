"""The installed server under systemd's socket activation: systemd-socket-activate
runs the installed ovra.service's command line on ovra.socket's path; the server
serves on the socket it is passed, says it is ready and stopping on a
NOTIFY_SOCKET the test listens on, logs to standard error, and ends on SIGTERM
with every write it acknowledged kept."""

import contextlib
import os
import pathlib
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

import pytest

from conftest import process_gone, run

HDMI = 0x30200
VERSION = os.environ.get("OVRA_VERSION", "")


def unit_value(unit, key):
    for line in unit.read_text().splitlines():
        if line.startswith(key + "="):
            return line[len(key) + 1:]
    raise AssertionError("%s has no %s=" % (unit, key))


class Notifications:
    """A NOTIFY_SOCKET: the datagrams the server sends there."""

    def __init__(self, path):
        self.path = str(path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)

    def wait_for(self, field, timeout=15):
        """The first message holding `field` (READY=1, STOPPING=1), as key=value lines."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                message = self.sock.recv(4096).decode()
            except socket.timeout:
                break
            if field in message.splitlines():
                return message.splitlines()
        raise AssertionError("no %s on the notification socket" % field)

    def close(self):
        self.sock.close()


@pytest.fixture
def unit(installed, state, tmp_path, monkeypatch):
    """The installed units read as systemd would for this user: the socket path
    with %t as XDG_RUNTIME_DIR (the client's own default then), and the
    service's command line, its program under the DESTDIR."""
    units = installed.path(os.environ["OVRA_INSTALL_UNITDIR"])
    xdg = tmp_path / "xdg"
    xdg.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(xdg))
    monkeypatch.delenv("OVRA_RUNTIME_DIR")
    listen = pathlib.Path(unit_value(units / "ovra.socket", "ListenStream").replace("%t", str(xdg)))
    assert unit_value(units / "ovra.socket", "DirectoryMode") == "0700"
    listen.parent.mkdir(mode=0o700)  # DirectoryMode=0700
    command = shlex.split(unit_value(units / "ovra.service", "ExecStart"))
    assert unit_value(units / "ovra.service", "Type") == "notify"
    command[0] = str(installed.destdir / command[0].lstrip("/"))
    assert pathlib.Path(command[0]) == installed.path(os.environ["OVRA_INSTALL_BINDIR"] + "/ovraSDK")
    run([command[0], "/RegServerPerUser"], installed.environment())
    sys.path.insert(0, str(installed.path(os.environ["OVRA_INSTALL_PYTHONDIR"])))
    import ovra
    ovra.disconnect()
    yield listen, command, ovra
    ovra.disconnect()
    sys.path.remove(str(installed.path(os.environ["OVRA_INSTALL_PYTHONDIR"])))


def listening(path):
    """True once a socket listens at path: /proc/net/unix lists it with the
    accepting-connections flag (0x10000)."""
    try:
        with open("/proc/net/unix") as table:
            next(table)
            for line in table:
                fields = line.split()
                if len(fields) >= 8 and fields[7] == str(path) and int(fields[3], 16) & 0x10000:
                    return True
    except OSError:
        pass
    return False


@contextlib.contextmanager
def activated(listen, command, notify, env):
    """systemd-socket-activate on the unit's socket; the server it becomes
    starts on the first connection. Killed at the end if still there."""
    if listen.exists():
        listen.unlink()  # what the socket unit's RemoveOnStop does
    # It passes the service only what it is told to, as a user manager passes
    # its own environment.
    passed = dict(NOTIFY_SOCKET=notify.path, OVRA_HOME=env["OVRA_HOME"],
                  XDG_RUNTIME_DIR=env["XDG_RUNTIME_DIR"])
    setenv = ["--setenv=%s=%s" % item for item in passed.items()]
    process = subprocess.Popen(["systemd-socket-activate", "-l", str(listen)] + setenv + command,
                               env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        # The file appears at bind(); the socket listens a moment later, and a
        # server started by hand in between would take a socket it sees no
        # one listening on.
        deadline = time.monotonic() + 10
        while not listening(listen) and time.monotonic() < deadline:
            time.sleep(0.005)
        assert listening(listen), "systemd-socket-activate did not listen"
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def shut_down(ovra, process):
    """ovractl shutdown's command, through the binding: the server exits with 0."""
    assert ovra.shutdown(wait=15)
    assert process.wait(timeout=20) == 0


def test_systemd_accepts_the_units(installed, unit, tmp_path):
    """systemd-analyze verify, on copies whose program is the one under the
    DESTDIR, with the man pages they name found there too."""
    listen, command, _ = unit
    units = installed.path(os.environ["OVRA_INSTALL_UNITDIR"])
    copies = tmp_path / "units"
    copies.mkdir()
    shutil.copy(units / "ovra.socket", copies)
    service = (units / "ovra.service").read_text()
    installed_program = installed.prefix.rstrip("/") + "/" + os.environ["OVRA_INSTALL_BINDIR"] + "/ovraSDK"
    (copies / "ovra.service").write_text(service.replace("ExecStart=" + installed_program,
                                                         "ExecStart=" + command[0]))
    env = dict(os.environ, MANPATH=str(installed.path(os.environ["OVRA_INSTALL_MANDIR"])))
    run(["systemd-analyze", "--user", "verify", str(copies / "ovra.socket"), str(copies / "ovra.service")],
        env)


def curves(ovra):
    return ovra.Dispatch("Zendor").Display.Color.Curves


def test_the_socket_activated_server_keeps_every_acknowledged_write_on_sigterm(installed, unit,
                                                                              tmp_path):
    listen, command, ovra = unit
    env = installed.environment()
    notify = Notifications(tmp_path / "notify")
    with activated(listen, command, notify, env) as process:
        c = curves(ovra)
        # The service manager's socket, served by the process it started.
        assert ovra.server_pid() == process.pid
        ready = notify.wait_for("READY=1")
        assert "MAINPID=%d" % process.pid in ready

        acknowledged = []
        failure = []

        def write():
            try:
                for i in range(10000):
                    c.Get(HDMI)
                    c.Brightness.Red = i % 100
                    c.Set(HDMI)
                    acknowledged.append(i % 100)
            except Exception as e:  # the server ended under the writes
                failure.append(e)

        writer = threading.Thread(target=write)
        writer.start()
        deadline = time.monotonic() + 60
        while len(acknowledged) < 20 and writer.is_alive() and time.monotonic() < deadline:
            time.sleep(0.005)
        assert len(acknowledged) >= 20, failure
        os.kill(process.pid, signal.SIGTERM)
        assert process.wait(timeout=20) == 0
        writer.join(timeout=20)
        assert not writer.is_alive()
        assert failure, "the writes went on after the server ended"
        notify.wait_for("STOPPING=1")
        log = process.stderr.read()
        assert "[start] pid %d, ovraSDK %s," % (process.pid, VERSION) in log
        assert not (pathlib.Path(os.environ["OVRA_HOME"]) / "ovraSDK.log").exists()
        # The socket belongs to the service manager: the server leaves it.
        assert listen.exists()
        last = acknowledged[-1]
    ovra.disconnect()

    # Started again on the next connection: the last acknowledged write is
    # there, or the one after it, which the server may have done unanswered.
    with activated(listen, command, notify, env) as process:
        c = curves(ovra)
        c.Get(HDMI)
        assert c.Brightness.Red in (last, (last + 1) % 100)
        shut_down(ovra, process)
    notify.close()


def test_a_server_started_by_hand_leaves_the_service_managers_socket_alone(installed, unit, tmp_path):
    listen, command, ovra = unit
    env = installed.environment()
    notify = Notifications(tmp_path / "notify")
    with activated(listen, command, notify, env) as process:
        result = run([command[0], "-Embedding"], dict(env, OVRA_RUNTIME_DIR=str(listen.parent)),
                     check=False)
        assert result.returncode == 0xB7, result.stderr
        assert "another server is listening at %s" % listen in result.stderr
        # Untouched: the first client still starts the service manager's server.
        assert process.poll() is None
        curves(ovra)
        assert ovra.server_pid() == process.pid
        notify.wait_for("READY=1")
        shut_down(ovra, process)
    notify.close()
