"""The package installs with pip from the source folder, without a package index."""

import os
import re
import subprocess
import sys
import tarfile

from conftest import REPOSITORY


def test_pip_installs_the_package_offline(tmp_path):
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index",
                    "--no-cache-dir", "--target", str(target), str(REPOSITORY / "python")],
                   check=True, timeout=120, env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    code = "import ovra, sys; print(ovra.__file__); print(ovra.constants.MONITOR_OFF.name)"
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                         text=True, cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(target)))
    assert out.stdout.splitlines() == [str(target / "ovra" / "__init__.py"), "MONITOR_OFF"]


def test_pip_installs_the_source_folder_editable(tmp_path):
    # Debian's pip installs editable only into a virtual environment.
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, timeout=120)
    subprocess.run([str(venv / "bin" / "pip"), "install", "--quiet", "--no-index", "--no-cache-dir",
                    "--no-build-isolation", "-e", str(REPOSITORY / "python")],
                   check=True, timeout=120, env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    code = ("import ovra, importlib.metadata as m; print(ovra.__file__); print(ovra.__version__);"
            "print(m.version('ovra')); print(m.metadata('ovra')['License'])")
    out = subprocess.run([str(venv / "bin" / "python"), "-c", code], check=True, capture_output=True,
                         text=True, cwd=tmp_path, env=dict(os.environ, PYTHONPATH=""))
    lines = out.stdout.splitlines()
    # The package is the source folder itself.
    assert lines[0] == str(REPOSITORY / "python" / "ovra" / "__init__.py")
    assert lines[1] == lines[2] == _project_version()
    assert lines[3] == "MIT"


def test_an_sdist_builds_and_installs_offline(tmp_path):
    code = ("import sys; sys.path.insert(0, 'build_backend'); import ovra_wheel;"
            "print(ovra_wheel.build_sdist(sys.argv[1]))")
    name = subprocess.run([sys.executable, "-c", code, str(tmp_path)], check=True, capture_output=True,
                          text=True, cwd=REPOSITORY / "python").stdout.strip()
    version = _project_version()
    assert name == "ovra-%s.tar.gz" % version
    with tarfile.open(tmp_path / name) as sdist:
        names = sdist.getnames()
        pkg_info = sdist.extractfile("ovra-%s/PKG-INFO" % version).read().decode()
    for member in ("pyproject.toml", "build_backend/ovra_wheel.py", "LICENSE", "ovra/__init__.py",
                   "ovra/_version.py", "ovra/_generated.py"):
        assert "ovra-%s/%s" % (version, member) in names
    assert "Version: %s\n" % version in pkg_info and "License: MIT\n" in pkg_info
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-cache-dir",
                    "--target", str(target), str(tmp_path / name)],
                   check=True, timeout=120, env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1"))
    dist_info = target / ("ovra-%s.dist-info" % version)
    assert (dist_info / "LICENSE").read_text().startswith("MIT License")
    assert "License: MIT\n" in (dist_info / "METADATA").read_text()


def _project_version():
    """The version of project() in the top-level CMakeLists.txt, the one source."""
    text = (REPOSITORY / "CMakeLists.txt").read_text()
    return re.search(r"project\(ovraSDK VERSION (\S+)", text).group(1)
