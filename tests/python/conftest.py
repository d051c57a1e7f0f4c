"""Fixtures of the Python binding's tests: the real server registered per user in
a temporary OVRA_HOME and OVRA_RUNTIME_DIR, and always shut down afterwards."""

import os
import pathlib
import shutil
import subprocess
import sys
import time

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "python"))

import ovra  # noqa: E402


def server_executable():
    path = os.environ.get("OVRA_SERVER_EXECUTABLE")
    if not path:
        pytest.skip("OVRA_SERVER_EXECUTABLE names no built server")
    return path


def process_gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


@pytest.fixture
def isolated(tmp_path, monkeypatch):
    """Empty state and runtime directories of this test's own."""
    home = tmp_path / "home"
    runtime = tmp_path / "run"
    home.mkdir(mode=0o700)
    runtime.mkdir(mode=0o700)
    monkeypatch.setenv("OVRA_HOME", str(home))
    monkeypatch.setenv("OVRA_RUNTIME_DIR", str(runtime))
    monkeypatch.delenv("OVRA_MACHINE", raising=False)
    # A sanitizer build's server reports into the home directory.
    log = "log_path=" + str(home / "sanitizer")
    monkeypatch.setenv("ASAN_OPTIONS", log)
    monkeypatch.setenv("UBSAN_OPTIONS", log + ":print_stacktrace=1")
    ovra.disconnect()
    yield home, runtime
    ovra.disconnect()


@pytest.fixture(scope="session")
def registry_template(tmp_path_factory):
    """A state directory in which the server registered itself, made once:
    registering syncs every write and takes a while."""
    home = tmp_path_factory.mktemp("registered-home")
    environment = dict(os.environ, OVRA_HOME=str(home))
    subprocess.run([server_executable(), "/RegServerPerUser"], check=True, timeout=60,
                   env=environment)
    return home


@pytest.fixture
def registered(isolated, registry_template):
    """The real server registered per user; shut down and checked at the end."""
    home, runtime = isolated
    for path in registry_template.iterdir():
        shutil.copy2(path, home / path.name)
    yield home, runtime
    pid = ovra.server_pid()
    if pid:
        assert ovra.shutdown(wait=15)
        deadline = time.monotonic() + 15
        while not process_gone(pid) and time.monotonic() < deadline:
            time.sleep(0.01)
        assert process_gone(pid), "the server did not end after the OK command"
    reports = [p.read_text() for p in home.glob("sanitizer*")]
    assert not reports, "the server's sanitizer reported:\n" + "\n".join(reports)


@pytest.fixture
def zendor(registered):
    return ovra.Dispatch("Zendor")
