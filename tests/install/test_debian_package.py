"""The Debian package: the distribution build (prefix /usr, the server
position-independent and linked with the system's SQLite) packed by CPack's DEB
generator, its control fields and file list, and the package unpacked into a
scratch root where the installed ovractl activates the installed server."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import run

VERSION = os.environ.get("OVRA_VERSION", "")


def cache_value(build, name):
    match = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(name), (build / "CMakeCache.txt").read_text(), re.M)
    return match.group(1) if match else None


@pytest.fixture(scope="module")
def package():
    """The .deb, built in a tree of its own beside the build tree (kept, so a
    second run builds only what changed)."""
    build = pathlib.Path(os.environ["OVRA_BUILD_DIR"]) / "debian-package"
    env = dict(os.environ)
    configure = ["cmake", "-S", os.environ["OVRA_SOURCE_DIR"], "-B", str(build), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_INSTALL_PREFIX=/usr",
                 "-DOVRA_FAST_START=OFF", "-DOVRA_BUILD_TESTS=OFF", "-DOVRA_BUILD_BENCH=OFF"]
    if shutil.which("ccache") and "CMAKE_CXX_COMPILER_LAUNCHER" not in env:
        configure += ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
    run(configure, env, timeout=300)
    run(["cmake", "--build", str(build), "-j", str(os.cpu_count() or 2)], env, timeout=1200)
    for old in build.glob("*.deb"):
        old.unlink()
    run(["cpack", "-G", "DEB"], env, cwd=build, timeout=600)
    debs = list(build.glob("*.deb"))
    assert len(debs) == 1, debs
    return debs[0], cache_value(build, "CMAKE_INSTALL_LIBDIR")


def test_the_package_names_itself_and_its_dependencies(package):
    deb, _ = package
    fields = run(["dpkg-deb", "-f", str(deb), "Package", "Version", "Architecture", "Depends", "Section"],
                 os.environ).stdout
    assert "Package: ovrasdk\n" in fields
    assert "Version: %s\n" % VERSION in fields
    architecture = run(["dpkg", "--print-architecture"], os.environ).stdout.strip()
    assert "Architecture: %s\n" % architecture in fields
    depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
    for dependency in ("libc6", "libsqlite3-0", "libsystemd0", "libstdc++6", "libdrm2", "python3"):
        assert re.search(r"(^|, )%s( |,|$)" % re.escape(dependency), depends), depends
    control = run(["dpkg-deb", "-I", str(deb)], os.environ).stdout
    assert re.search(r"^\s+\d+ bytes,\s+\d+ lines\s+\*\s+postinst\s", control, re.M), control


def test_the_file_list_is_that_of_a_distribution_package(package):
    deb, libdir = package
    listing = run(["dpkg-deb", "-c", str(deb)], os.environ).stdout.splitlines()
    files = {line.split()[5].lstrip(".") for line in listing if not line.startswith("d")}
    owners = {line.split()[1] for line in listing}
    assert owners == {"root/root"}
    expected = {
        "/usr/bin/ovraSDK", "/usr/bin/ovractl",
        "/usr/%s/ovra/libovra_sim_driver.so" % libdir, "/usr/%s/ovra/libovra_linux_driver.so" % libdir,
        "/usr/%s/ovra/libovra_sim_video.so" % libdir, "/usr/%s/ovra/libovra_sim_d3d.so" % libdir,
        "/usr/%s/libovra-client.so.%s" % (libdir, VERSION), "/usr/%s/libovra-client.so" % libdir,
        "/usr/%s/pkgconfig/ovra.pc" % libdir, "/usr/%s/cmake/ovra/ovraConfig.cmake" % libdir,
        "/usr/include/ovra/rpc/client.h", "/usr/include/ovra/api/zendor.h",
        "/usr/lib/systemd/user/ovra.socket", "/usr/lib/systemd/user/ovra.service",
        "/usr/lib/udev/rules.d/60-ovra.rules", "/usr/lib/modules-load.d/ovra.conf",
        "/usr/share/man/man1/ovractl.1", "/usr/share/man/man1/ovraSDK.1",
        "/usr/share/man/man5/ovra-machine-profile.5",
        "/usr/share/bash-completion/completions/ovractl", "/usr/share/zsh/vendor-completions/_ovractl",
        "/usr/lib/python3/dist-packages/ovra/__init__.py",
        "/usr/share/doc/ovrasdk/LICENSE", "/usr/share/doc/ovrasdk/copyright",
        "/usr/share/doc/ovrasdk/CHANGELOG.md",
    }
    assert expected - files == set()
    assert [f for f in files if not f.startswith("/usr/") or f.startswith("/usr/local/")] == []
    # Only the shipped Python sources, never byte-code of the build.
    assert [f for f in files if "__pycache__" in f or f.endswith(".pyc")] == []


def test_the_unpacked_package_serves_from_its_scratch_root(package, state, tmp_path):
    deb, libdir = package
    root = tmp_path / "root"
    run(["dpkg-deb", "-x", str(deb), str(root)], os.environ)
    server = root / "usr/bin/ovraSDK"
    # The distribution's server: position-independent, the system's SQLite and libstdc++.
    header = run(["readelf", "-h", str(server)], os.environ).stdout
    assert re.search(r"Type:\s+DYN", header), header
    needed = run(["readelf", "-d", str(server)], os.environ).stdout
    assert "[libsqlite3.so.0]" in needed and "[libstdc++.so.6]" in needed
    # Stripped, as Debian ships programs and libraries.
    for program in (server, root / ("usr/%s/libovra-client.so.%s" % (libdir, VERSION))):
        assert ".debug_info" not in run(["readelf", "-S", "--wide", str(program)], os.environ).stdout
    service = (root / "usr/lib/systemd/user/ovra.service").read_text()
    assert "ExecStart=/usr/bin/ovraSDK -Embedding\n" in service

    env = dict(os.environ, PATH=str(root / "usr/bin") + os.pathsep + os.environ["PATH"],
               PYTHONPATH=str(root / "usr/lib/python3/dist-packages"))
    run([str(server), "/RegServerPerUser"], env)
    try:
        assert "0x30300  OVRA_DISPLAYTYPE_DISPLAYPORT" in run(["ovractl", "displays"], env).stdout
        status = run(["ovractl", "status"], env).stdout
        component = root / ("usr/%s/ovra/libovra_sim_driver.so" % libdir)
        assert "driver component: Simulated Driver Interface Component (%s)" % component in status
        assert "version: %s\n" % VERSION in status
        code = "import ovra; print(ovra.__version__, ovra.Dispatch('Zendor').Display.Error)"
        assert run(["python3", "-c", code], env, cwd="/").stdout.split() == [VERSION, "0"]
    finally:
        run(["ovractl", "shutdown"], env, check=False)
