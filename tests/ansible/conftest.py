"""Fixtures of the collection's tests: the collection installed with ansible-galaxy
into a temporary collections path, hosts whose ovraSDK servers are real servers
registered in temporary homes (each host its own), and ansible-playbook runs whose
Ansible state stays in temporary folders too."""

import json
import os
import re
import pathlib
import shutil
import subprocess
import sys
import time

import pytest
import yaml

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
COLLECTION = REPOSITORY / "ansible" / "ansible_collections" / "ovra" / "display"
PLAYBOOKS = pathlib.Path(__file__).resolve().parent / "playbooks"
DATA = pathlib.Path(__file__).resolve().parent / "data"
# Each ansible-playbook run, at most; a run that takes longer has hung.
PLAY_TIMEOUT = 240


def built(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip("%s names no built program" % variable)
    return path


def server_executable():
    return built("OVRA_SERVER_EXECUTABLE")


def ovractl_executable():
    return built("OVRA_CTL_EXECUTABLE")


def sanitizer_options(home):
    log = "log_path=" + str(home / "sanitizer")
    return {"ASAN_OPTIONS": log, "UBSAN_OPTIONS": log + ":print_stacktrace=1"}


class Host:
    """A managed host's ovraSDK state: its home and runtime folders and the
    environment its tasks get."""

    def __init__(self, root, name, registered=True, machine=None):
        self.name = name
        self.home = root / name / "home"
        self.runtime = root / name / "run"
        self.home.mkdir(parents=True, mode=0o700)
        self.runtime.mkdir(parents=True, mode=0o700)
        self.environment = dict(OVRA_HOME=str(self.home), OVRA_RUNTIME_DIR=str(self.runtime),
                                PYTHONPATH=str(REPOSITORY / "python"),
                                **sanitizer_options(self.home))
        if machine:
            self.environment["OVRA_MACHINE"] = str(machine)
        if registered:
            self.register(server_executable())

    def register(self, executable):
        subprocess.run([executable, "/RegServerPerUser"], check=True, timeout=60,
                       env=dict(os.environ, **self.environment))

    def ovractl(self, *statements):
        """ovractl's output lines, the witness of what a task did."""
        done = subprocess.run([ovractl_executable()] + list(statements), capture_output=True,
                              text=True, timeout=60, env=dict(os.environ, **self.environment))
        assert done.returncode == 0, done.stderr
        return done.stdout.splitlines()

    def shut_down(self):
        env = dict(os.environ, **self.environment)
        if not (self.home / "registry.db").exists():
            return
        subprocess.run([ovractl_executable(), "shutdown"], capture_output=True, timeout=60,
                       env=env)
        deadline = time.monotonic() + 15
        while (self.runtime / "ovraSDK.sock").exists() and time.monotonic() < deadline:
            time.sleep(0.05)

    def sanitizer_reports(self):
        return [p.read_text() for p in self.home.glob("sanitizer*")]


class Ansible:
    """ansible-playbook with this test's own collections path, temporary folders
    and inventory."""

    def __init__(self, root):
        self.root = root
        self.collections = root / "collections"
        state = root / "ansible-state"
        for folder in ("local", "remote", "home", "cp"):
            (state / folder).mkdir(parents=True, mode=0o700)
        config = root / "ansible.cfg"
        config.write_text("# Empty: the settings are in the environment.\n")
        self.environment = {
            "ANSIBLE_CONFIG": str(config),  # no ansible.cfg of the user's or the folder's
            "ANSIBLE_HOME": str(state / "home"),
            "ANSIBLE_LOCAL_TEMP": str(state / "local"),
            "ANSIBLE_REMOTE_TEMP": str(state / "remote"),
            "ANSIBLE_COLLECTIONS_PATH": str(self.collections),
            "ANSIBLE_COLLECTIONS_SCAN_SYS_PATH": "false",
            "ANSIBLE_SSH_CONTROL_PATH_DIR": str(state / "cp"),
            "ANSIBLE_GALAXY_CACHE_DIR": str(state / "galaxy"),
            "ANSIBLE_RETRY_FILES_ENABLED": "false",
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_FORCE_COLOR": "0",
            "ANSIBLE_HOST_KEY_CHECKING": "true",
            "ANSIBLE_PYTHON_INTERPRETER": sys.executable,
            "ANSIBLE_DEPRECATION_WARNINGS": "false",
            # No SSH master outlives a run; a connection per task is enough here.
            "ANSIBLE_SSH_ARGS": "-o ControlMaster=no",
            "ANSIBLE_PIPELINING": "true",
        }
        # The modules read the binding and the server's folders only from the
        # task's environment, as on a real managed host.
        self.base = dict((k, v) for k, v in os.environ.items()
                         if not k.startswith(("OVRA_", "ANSIBLE_")) and k != "PYTHONPATH")
        self.base.update(self.environment)

    def install_collection(self):
        """Installs the collection as docs/ansible.md does, offline."""
        done = subprocess.run(["ansible-galaxy", "collection", "install", "--offline", "-p",
                               str(self.collections), str(COLLECTION)],
                              capture_output=True, text=True, timeout=120, env=self.base,
                              cwd=str(self.root))
        assert done.returncode == 0, done.stdout + done.stderr
        assert (self.collections / "ansible_collections" / "ovra" / "display" /
                "MANIFEST.json").exists()

    def inventory(self, hosts, name="inventory.json"):
        """An inventory of {name: vars} hosts, written as JSON (a YAML inventory)."""
        path = self.root / name
        path.write_text(json.dumps({"all": {"hosts": hosts}}, indent=2))
        return path

    def play(self, playbook, inventory, *options, extra=None, environment=None):
        """Runs a playbook; returns (exit status, output)."""
        command = ["ansible-playbook", "-i", str(inventory), str(playbook)] + list(options)
        if extra:
            command += ["-e", json.dumps(extra)]
        done = subprocess.run(command, capture_output=True, text=True, timeout=PLAY_TIMEOUT,
                              env=dict(self.base, **(environment or {})), cwd=str(self.root))
        return done.returncode, done.stdout + done.stderr


def local_host_vars(host, **more):
    return dict(ansible_connection="local", ovra_environment=host.environment,
                ovractl=ovractl_executable(), **more)


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    return tmp_path_factory.mktemp("ansible")


@pytest.fixture(scope="module")
def ansible(root):
    runner = Ansible(root)
    runner.install_collection()
    return runner


@pytest.fixture(scope="module")
def hosts(root):
    """Makes hosts on demand; shuts their servers down at the end."""
    made = []

    def make(name, **options):
        host = Host(root, name, **options)
        made.append(host)
        return host

    yield make
    for host in made:
        host.shut_down()
    reports = [r for host in made for r in host.sanitizer_reports()]
    assert not reports, "a server's sanitizer reported:\n" + "\n".join(reports)


def assert_played(status, output):
    assert status == 0, output
    assert "failed=0" in output and "unreachable=0" in output, output


DOCS = REPOSITORY / "docs" / "ansible.md"


def docs_block(first_line):
    """The code block of docs/ansible.md that begins with first_line."""
    for block in re.findall(r"```(?:yaml)?\n(.*?)```", DOCS.read_text(), re.S):
        if block.startswith(first_line + "\n"):
            return block
    raise AssertionError("docs/ansible.md has no block beginning %r" % first_line)


def signage_wall(ansible, wall_hosts):
    """docs/ansible.md's signage-wall playbook, written out, and an inventory of the
    given {name: host vars} in its group with the documented wall variables."""
    documented = yaml.safe_load(docs_block("# inventory.yml"))
    playbook = ansible.root / "signage-wall.yml"
    playbook.write_text(docs_block("# signage-wall.yml"))
    wall_vars = dict((k, v) for k, v in documented["signage"]["vars"].items()
                     if k.startswith("wall_"))
    path = ansible.root / "signage-inventory.json"
    path.write_text(json.dumps({"signage": {"hosts": wall_hosts, "vars": wall_vars}}, indent=2))
    return playbook, path, wall_vars


def assert_wall(host, wall_vars):
    """What the signage-wall playbook leaves on a host, read by ovractl."""
    left, right = wall_vars["wall_left"], wall_vars["wall_right"]
    lines = host.ovractl("c = Display.Configuration", "c.Get()", "c.PrimaryDisplayID",
                         "c.Displays[1].DisplayID", "c.Displays[1].PositionX",
                         "c.Displays[1].Mode.ResolutionSourceX",
                         "k = Display.Color.Curves", "k.Get(%d)" % right, "k.Brightness.Green",
                         "k.Gamma.Blue", "k.Get(%d)" % left, "k.Contrast.Red")
    assert lines[2:6] == [str(left), str(right), "1920", "1920"], lines
    assert lines[8:] == [str(wall_vars["wall_brightness"]), "220", "ok", "60"], lines
