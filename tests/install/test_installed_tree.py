"""The build tree installed into a DESTDIR: the files a package ships, and the
installed server, ovractl, Python package, example client, completion and man
pages run from there."""

import os
import pathlib
import re
import signal

import pytest

from conftest import process_gone, run

VERSION = os.environ.get("OVRA_VERSION", "")


def dirs():
    return {name: os.environ[name] for name in os.environ if name.startswith("OVRA_INSTALL_")}


def test_the_tree_holds_what_a_package_ships(installed):
    d = dirs()
    lib, major = d["OVRA_INSTALL_LIBDIR"], VERSION.split(".")[0]
    expected = [
        d["OVRA_INSTALL_BINDIR"] + "/ovraSDK",
        d["OVRA_INSTALL_BINDIR"] + "/ovractl",
        lib + "/ovra/libovra_sim_driver.so",
        lib + "/ovra/libovra_linux_driver.so",
        lib + "/ovra/libovra_sim_video.so",
        lib + "/ovra/libovra_sim_d3d.so",
        lib + "/libovra-client.so." + VERSION,
        lib + "/libovra-client.so." + major,
        lib + "/libovra-client.so",
        lib + "/pkgconfig/ovra.pc",
        lib + "/cmake/ovra/ovraConfig.cmake",
        lib + "/cmake/ovra/ovraConfigVersion.cmake",
        d["OVRA_INSTALL_INCLUDEDIR"] + "/ovra/rpc/client.h",
        d["OVRA_INSTALL_INCLUDEDIR"] + "/ovra/api/zendor.h",
        d["OVRA_INSTALL_INCLUDEDIR"] + "/ovra/com/comptr.h",
        d["OVRA_INSTALL_MANDIR"] + "/man1/ovractl.1",
        d["OVRA_INSTALL_MANDIR"] + "/man1/ovraSDK.1",
        d["OVRA_INSTALL_MANDIR"] + "/man5/ovra-machine-profile.5",
        d["OVRA_INSTALL_DOCDIR"] + "/LICENSE",
        d["OVRA_INSTALL_DOCDIR"] + "/CHANGELOG.md",
        d["OVRA_INSTALL_DOCDIR"] + "/README.md",
        d["OVRA_INSTALL_DOCDIR"] + "/docs/server.md",
        d["OVRA_INSTALL_DOCDIR"] + "/examples/list_displays.cpp",
        d["OVRA_INSTALL_PYTHONDIR"] + "/ovra/__init__.py",
        d["OVRA_INSTALL_BASHCOMPDIR"] + "/ovractl",
        d["OVRA_INSTALL_ZSHCOMPDIR"] + "/_ovractl",
        d["OVRA_INSTALL_UNITDIR"] + "/ovra.socket",
        d["OVRA_INSTALL_UNITDIR"] + "/ovra.service",
        d["OVRA_INSTALL_UDEVDIR"] + "/60-ovra.rules",
        d["OVRA_INSTALL_MODULESLOADDIR"] + "/ovra.conf",
    ]
    missing = [path for path in expected if not installed.path(path).exists()]
    assert missing == []
    # The build tree's fast start: a fixed address and its own SQLite.
    if os.environ.get("OVRA_FAST_START") == "1":
        for name in ("ovraSDK", "ovractl"):
            program = str(installed.path(d["OVRA_INSTALL_BINDIR"] + "/" + name))
            assert re.search(r"Type:\s+EXEC", run(["readelf", "-h", program], os.environ).stdout)
            assert "libsqlite3" not in run(["readelf", "-d", program], os.environ).stdout
    dynamic = run(["readelf", "-d", str(installed.path(lib + "/libovra-client.so." + VERSION))],
                  os.environ).stdout
    assert "Library soname: [libovra-client.so.%s]" % major in dynamic
    assert installed.path(lib + "/libovra-client.so").resolve().name == "libovra-client.so." + VERSION
    pc = installed.path(lib + "/pkgconfig/ovra.pc").read_text()
    assert "Version: " + VERSION in pc
    service = installed.path(d["OVRA_INSTALL_UNITDIR"] + "/ovra.service").read_text()
    assert "ExecStart=%s/%s/ovraSDK -Embedding" % (installed.prefix.rstrip("/"),
                                                   d["OVRA_INSTALL_BINDIR"]) in service


def test_the_installed_server_registers_its_installed_components_and_serves(installed, state):
    env = installed.environment()
    bindir, lib = dirs()["OVRA_INSTALL_BINDIR"], dirs()["OVRA_INSTALL_LIBDIR"]
    run([str(installed.path(bindir + "/ovraSDK")), "/RegServerPerUser"], env)
    try:
        displays = run(["ovractl", "displays"], env).stdout
        assert "0x30200  OVRA_DISPLAYTYPE_HDMI" in displays
        status = run(["ovractl", "status"], env).stdout
        assert "version: %s\n" % VERSION in status
        component = str(installed.path(lib + "/ovra/libovra_sim_driver.so"))
        assert "driver component: Simulated Driver Interface Component (%s)" % component in status
        assert run(["ovractl", "--version"], env).stdout.startswith("ovractl %s (" % VERSION)
        # SIGTERM ends a server started through the registry as the shutdown
        # command does: it stops listening and removes its socket, and what it
        # acknowledged is there for the next one.
        run(["ovractl", "c = Display.Color.Curves; c.Get(0x30200); c.Brightness.Red = 42; c.Set(0x30200)"], env)
        pid = int(re.search(r"^process: (\d+)$", status, re.M).group(1))
        os.kill(pid, signal.SIGTERM)
        assert process_gone(pid)
        assert not (pathlib.Path(os.environ["OVRA_RUNTIME_DIR"]) / "ovraSDK.sock").exists()
        red = run(["ovractl", "c = Display.Color.Curves; c.Get(0x30200); c.Brightness.Red"], env)
        assert red.stdout.splitlines()[-1] == "42"
    finally:
        run(["ovractl", "shutdown"], env, check=False)


def test_the_installed_python_package_drives_the_installed_server(installed, state):
    env = installed.environment()
    run([str(installed.path(dirs()["OVRA_INSTALL_BINDIR"] + "/ovraSDK")), "/RegServerPerUser"], env)
    code = ("import ovra\n"
            "print(ovra.__version__)\n"
            "print(ovra.__file__)\n"
            "print(ovra.Dispatch('Zendor').Display.Error)\n"
            "assert ovra.shutdown(wait=15)\n")
    out = run(["python3", "-c", code], env, cwd="/").stdout.splitlines()
    assert out[0] == VERSION
    assert out[1] == str(installed.path(dirs()["OVRA_INSTALL_PYTHONDIR"] + "/ovra/__init__.py"))
    assert out[2] == "0"


def test_the_example_client_builds_against_the_installed_sdk(installed, state, tmp_path):
    d = dirs()
    env = installed.environment()
    lib = installed.path(d["OVRA_INSTALL_LIBDIR"])
    run([str(installed.path(d["OVRA_INSTALL_BINDIR"] + "/ovraSDK")), "/RegServerPerUser"], env)
    examples = installed.path(d["OVRA_INSTALL_DOCDIR"] + "/examples")
    # pkg-config: the installed ovra.pc, its paths under the DESTDIR.
    pc_env = dict(env, PKG_CONFIG_PATH=str(lib / "pkgconfig"),
                  PKG_CONFIG_SYSROOT_DIR=str(installed.destdir))
    flags = run(["pkg-config", "--cflags", "--libs", "ovra"], pc_env).stdout.split()
    assert "-I%s/ovra" % installed.path(d["OVRA_INSTALL_INCLUDEDIR"]) in flags
    with_pkg_config = tmp_path / "list_displays"
    run(["c++", "-o", str(with_pkg_config), str(examples / "list_displays.cpp")] + flags, pc_env,
        timeout=300)
    # CMake: find_package(ovra) from the installed package files.
    build = tmp_path / "cmake-build"
    run(["cmake", "-S", str(examples), "-B", str(build), "-G", "Ninja",
         "-DCMAKE_PREFIX_PATH=" + str(installed.root)], env, timeout=300)
    run(["cmake", "--build", str(build)], env, timeout=300)
    try:
        for program in (with_pkg_config, build / "list_displays"):
            result = run([str(program)], dict(env, LD_LIBRARY_PATH=str(lib)))
            lines = result.stdout.splitlines()
            assert lines[:3] == ["0x40100 Slate14 Panel", "0x30200 Lumen TV55", "0x30300 Orbit 27Q"]
            assert re.fullmatch(r"EDID of 0x40100: \d+ bytes", lines[3]), lines
            ldd = run(["ldd", str(program)], dict(env, LD_LIBRARY_PATH=str(lib))).stdout
            assert str(lib / "libovra-client.so.1") in ldd
    finally:
        run(["ovractl", "shutdown"], env, check=False)


BASH_CASES = [
    # (the words on the line, the last being completed; the candidates)
    (["Display.Co"], ["Display.Color", "Display.Configuration"]),
    (["Display.Color.Cu"], ["Display.Color.Curves", "Display.Color.CustomMatrix"]),
    (["display.co"], ["Display.Color", "Display.Configuration"]),
    (["--js"], ["--json"]),
    (["sta"], ["status"]),
    (["D"], ["displays", "D3D", "Display"]),
    (["notify", ""], ["device-change", "display-change"]),
    (["--json", "members", "Display.Mo"], ["Display.ModeList"]),
    (["c = Display.Color", "Display.Nothing."], []),
    (["status", ""], []),
]


@pytest.mark.parametrize("words,candidates", BASH_CASES)
def test_bash_completes_commands_options_and_member_paths(installed, words, candidates):
    script = installed.path(dirs()["OVRA_INSTALL_BASHCOMPDIR"] + "/ovractl")
    quoted = " ".join("'%s'" % w for w in ["ovractl"] + words)
    driver = ('source "%s"\n'
              'COMP_WORDS=(%s)\n'
              'COMP_CWORD=%d\n'
              '_ovractl\n'
              'printf "%%s\\n" "${COMPREPLY[@]}"\n') % (script, quoted, len(words))
    result = run(["bash", "--norc", "--noprofile", "-c", driver], installed.environment())
    assert [line for line in result.stdout.splitlines() if line] == candidates


# Types the line into an interactive zsh on a pseudo-terminal, presses TAB,
# waits until the terminal shows the text $3, and prints what it showed
# (zsh's completion runs only there). The test's timeout is the watchdog.
ZSH_DRIVER = r"""
zmodload zsh/zpty
zpty -b z zsh -f -i
zpty -w z "PS1='%% '; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; setopt nobeep"
zpty -w z "print -- READY-MARK"
zpty -r -m z out '*READY-MARK*READY-MARK*'
zpty -w -n z "ovractl $2"$'\t'
zpty -r -m z shown "*$3*"
zpty -w -n z $'\C-u'"print -- END-MARK"$'\n'
zpty -r -m z out '*END-MARK*END-MARK*'
print -r -- "$shown$out"
zpty -d z
"""

ZSH_CASES = [
    # (the line after "ovractl ", the last text the TAB writes (zsh writes only
    # what changes), what the terminal then shows)
    ("Display.Co", "Display.Configuration", ["Display.Color", "Display.Configuration"]),
    ("sta", "tus", ["ovractl status"]),
    ("notify dev", "ice-change", ["ovractl notify device-change"]),
]


@pytest.mark.parametrize("line,last,shown", ZSH_CASES)
def test_zsh_completes_commands_and_member_paths(installed, line, last, shown):
    script = installed.path(dirs()["OVRA_INSTALL_ZSHCOMPDIR"] + "/_ovractl")
    assert script.read_text().startswith("#compdef ovractl\n")
    run(["zsh", "-n", str(script)], installed.environment())
    result = run(["zsh", "-f", "-c", ZSH_DRIVER, "zsh", str(script.parent), line, last],
                 installed.environment(), timeout=60)
    screen = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|.\x08|\r", "", result.stdout)
    for text in shown:
        assert text in screen, screen


@pytest.mark.parametrize("page", ["man1/ovractl.1", "man1/ovraSDK.1", "man5/ovra-machine-profile.5"])
def test_the_man_pages_format_without_warnings(installed, page):
    mandir = installed.path(dirs()["OVRA_INSTALL_MANDIR"])
    name, section = os.path.basename(page).rsplit(".", 1)
    env = dict(installed.environment(), MANWIDTH="80", LC_ALL="C.UTF-8")
    found = run(["man", "-M", str(mandir), "-w", section, name], env).stdout.strip()
    assert found == str(mandir / page)
    result = run(["man", "--warnings", "-M", str(mandir), section, name], env)
    assert result.stderr == ""
    assert re.search(r"^NAME\n\s+%s\s+-\s" % re.escape(name), result.stdout, re.M), result.stdout[:300]
    assert "SEE ALSO" in result.stdout
