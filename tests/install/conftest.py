"""Fixtures of the packaging tests: the build tree installed into a DESTDIR of
the test's own, and a state and runtime directory no other test shares."""

import os
import pathlib
import shutil
import subprocess
import sys
import time

import pytest


def setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.skip(name + " is not set: run these tests through ctest")
    return value


class InstalledTree:
    """An install of the build tree under `destdir`: `path("bin/ovractl")` is
    where the installed ovractl lies."""

    def __init__(self, destdir, prefix):
        self.destdir = pathlib.Path(destdir)
        self.prefix = prefix
        self.root = self.destdir / prefix.lstrip("/")

    def path(self, relative):
        return self.root / relative

    def environment(self, **extra):
        """The environment for running the installed programs and the Python package."""
        env = dict(os.environ)
        env["PATH"] = str(self.path(os.environ["OVRA_INSTALL_BINDIR"])) + os.pathsep + env["PATH"]
        env["PYTHONPATH"] = str(self.path(os.environ["OVRA_INSTALL_PYTHONDIR"]))
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env.update(extra)
        return env


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """`cmake --install` of the built tree into a fresh DESTDIR."""
    destdir = tmp_path_factory.mktemp("destdir")
    subprocess.run(["cmake", "--install", setting("OVRA_BUILD_DIR")], check=True, timeout=300,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=str(destdir)))
    return InstalledTree(destdir, setting("OVRA_INSTALL_PREFIX"))


@pytest.fixture
def state(tmp_path, monkeypatch):
    """Empty state and runtime directories of this test's own."""
    home = tmp_path / "home"
    runtime = tmp_path / "run"
    home.mkdir(mode=0o700)
    runtime.mkdir(mode=0o700)
    monkeypatch.setenv("OVRA_HOME", str(home))
    monkeypatch.setenv("OVRA_RUNTIME_DIR", str(runtime))
    monkeypatch.delenv("OVRA_MACHINE", raising=False)
    for name in ("LISTEN_FDS", "LISTEN_PID", "LISTEN_FDNAMES", "NOTIFY_SOCKET", "JOURNAL_STREAM",
                 "INVOCATION_ID", "OVRA_READY_FD"):
        monkeypatch.delenv(name, raising=False)
    yield home, runtime


def run(command, env, timeout=120, check=True, **kwargs):
    """Runs a command with a watchdog; its output as text."""
    result = subprocess.run(command, env=env, timeout=timeout, capture_output=True, text=True,
                            **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s exited with %d:\n%s%s" % (command, result.returncode,
                                                           result.stdout, result.stderr))
    return result


def process_gone(pid, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.01)
    return False
