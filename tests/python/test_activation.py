"""What activation refuses to start: no executable that anybody else could have
changed."""

import os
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
