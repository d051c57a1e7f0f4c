"""A build backend for the ovra package, standard library only (the package has
no dependencies): the wheel of ovra/, an editable wheel that points at this
folder (pip install -e), and the sdist."""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

NAME = "ovra"
TAG = "py3-none-any"
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _version():
    """The version in ovra/_version.py, which CMake writes from project(VERSION)."""
    with open(os.path.join(HERE, NAME, "_version.py")) as f:
        match = re.search(r'^__version__ = "([^"]+)"$', f.read(), re.M)
    if not match:
        raise RuntimeError("ovra/_version.py holds no __version__")
    return match.group(1)


def _license_file():
    """LICENSE beside pyproject.toml (an sdist), else the repository's."""
    for path in (os.path.join(HERE, "LICENSE"), os.path.join(os.path.dirname(HERE), "LICENSE")):
        if os.path.isfile(path):
            return path
    raise RuntimeError("no LICENSE beside %s or in its parent folder" % HERE)


VERSION = _version()
DIST_INFO = "%s-%s.dist-info" % (NAME, VERSION)
SDIST = "%s-%s" % (NAME, VERSION)

METADATA = """Metadata-Version: 2.1
Name: %s
Version: %s
Summary: Python binding of the ovraSDK local server (standard library only)
License: MIT
License-File: LICENSE
Classifier: License :: OSI Approved :: MIT License
Classifier: Operating System :: POSIX :: Linux
Classifier: Programming Language :: Python :: 3
Requires-Python: >=3.9
""" % (NAME, VERSION)
WHEEL = """Wheel-Version: 1.0
Generator: ovra_wheel
Root-Is-Purelib: true
Tag: %s
""" % TAG


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _package_files():
    root = os.path.join(HERE, NAME)
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith(".py"):
                path = os.path.join(directory, name)
                yield path, os.path.relpath(path, HERE).replace(os.sep, "/")


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _metadata_files():
    return [("METADATA", METADATA.encode()), ("WHEEL", WHEEL.encode()),
            ("LICENSE", _read(_license_file()))]


def _write_wheel(wheel_directory, contents):
    """A wheel of `contents` (archive name, bytes) and the dist-info."""
    filename = "%s-%s-%s.whl" % (NAME, VERSION, TAG)
    records = []
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        def add(arcname, data):
            wheel.writestr(arcname, data)
            records.append("%s,%s,%d" % (arcname, _digest(data), len(data)))

        for arcname, data in contents:
            add(arcname, data)
        for name, data in _metadata_files():
            add(DIST_INFO + "/" + name, data)
        records.append(DIST_INFO + "/RECORD,,")
        wheel.writestr(DIST_INFO + "/RECORD", "\n".join(records) + "\n")
    return filename


def _prepare_metadata(metadata_directory):
    target = os.path.join(metadata_directory, DIST_INFO)
    os.makedirs(target, exist_ok=True)
    for name, data in _metadata_files():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)
    return DIST_INFO


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _prepare_metadata(metadata_directory)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, [(arcname, _read(path)) for path, arcname in _package_files()])


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_editable(metadata_directory, config_settings=None):
    return _prepare_metadata(metadata_directory)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel holding only a .pth file naming this folder: the installed
    package is the source itself."""
    return _write_wheel(wheel_directory, [("__editable__.%s-%s.pth" % (NAME, VERSION),
                                           (HERE + "\n").encode())])


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    """ovra-<version>.tar.gz: pyproject.toml, the backend, the package, LICENSE
    and PKG-INFO, under ovra-<version>/."""
    filename = SDIST + ".tar.gz"
    members = [("pyproject.toml", os.path.join(HERE, "pyproject.toml")),
               ("build_backend/ovra_wheel.py", os.path.abspath(__file__)),
               ("LICENSE", _license_file())]
    members += [(arcname, path) for path, arcname in _package_files()]
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        def add(arcname, data):
            info = tarfile.TarInfo(SDIST + "/" + arcname)
            info.size = len(data)
            info.mode = 0o644
            sdist.addfile(info, io.BytesIO(data))

        for arcname, path in members:
            add(arcname, _read(path))
        add("PKG-INFO", METADATA.encode())
    return filename
