"""The package installs with pip from the source folder, without a package index."""

import os
import subprocess
import sys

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
