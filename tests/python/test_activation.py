"""What activation hands the server it starts, and what it refuses to start: no
descriptor of the client but the readiness socket, and no executable that anybody
else could have changed."""

import os
import socket
import stat

import pytest

import conftest  # noqa: F401  (puts the binding on the path)
from ovra import _activation, ComError


def fake_server(folder, body):
    """A 'server' that does body and ends without listening."""
    folder.mkdir(parents=True, exist_ok=True)
    script = folder / "ovraSDK"
    script.write_text("#!/bin/sh\n" + body + "\nexit 7\n")
    script.chmod(0o755)
    return script


@pytest.fixture
def runtime(tmp_path):
    directory = tmp_path / "run"
    directory.mkdir(mode=0o700)
    return directory


def start(script, runtime):
    with pytest.raises(ComError) as caught:
        _activation.connect(str(script), path=str(runtime / "ovraSDK.sock"), start_timeout=30)
    return caught.value


def test_the_server_gets_none_of_the_clients_descriptors(tmp_path, runtime):
    seen = tmp_path / "seen"
    script = fake_server(tmp_path / "bin", "ls /proc/$$/fd > %s" % seen)
    # Inheritable on purpose: a file, a TCP listener and a pipe.
    held = open(tmp_path / "held", "w")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    reading, writing = os.pipe()
    descriptors = [held.fileno(), listener.fileno(), reading, writing]
    for fd in descriptors:
        os.set_inheritable(fd, True)
    try:
        error = start(script, runtime)
    finally:
        held.close()
        listener.close()
        os.close(reading)
        os.close(writing)
    assert "exit status 7" in error.description
    # The shell's own streams, the readiness socket (3) and the descriptor ls lists with.
    left = sorted(int(name) for name in seen.read_text().split())
    assert [fd for fd in left if fd > 3 and fd in descriptors] == [], left
    assert left[:4] == [0, 1, 2, 3], left


@pytest.mark.parametrize("how", ["world-writable file", "open grandparent folder",
                                 "link through an open folder"])
def test_an_executable_others_could_change_is_not_started(tmp_path, runtime, how):
    ran = tmp_path / "ran"
    if how == "world-writable file":
        script = fake_server(tmp_path / "bin", "touch %s" % ran)
        script.chmod(0o777)
        named = str(script) + " is writable by every user"
    else:
        script = fake_server(tmp_path / "wide" / "bin", "touch %s" % ran)
        (tmp_path / "wide").chmod(0o777)
        named = "its folder %s is writable by every user" % (tmp_path / "wide")
        if how == "link through an open folder":
            link = tmp_path / "ovraSDK"
            link.symlink_to(os.path.join("wide", "bin", "ovraSDK"))
            script = link
    try:
        error = start(script, runtime)
    finally:
        (tmp_path / "wide").exists() and (tmp_path / "wide").chmod(0o755)
    assert error.name == "E_ACCESSDENIED", error
    assert named in error.description
    assert not ran.exists(), "the refused server ran"


def test_a_sticky_folder_on_the_way_is_trusted(tmp_path, runtime):
    ran = tmp_path / "ran"
    shared = tmp_path / "shared"
    shared.mkdir()
    shared.chmod(0o777 | stat.S_ISVTX)
    script = fake_server(shared / "bin", "touch %s" % ran)
    error = start(script, runtime)
    assert "exit status 7" in error.description
    assert ran.exists()
