"""The real path: docs/ansible.md's signage-wall playbook on two hosts, one of them
reached over SSH on the loopback through an sshd the test starts in a private
configuration with keys it makes, each host with a server of its own.

As root (CI) a failure to start sshd fails the test. As another user sshd may not
run; the test then ends with ctest's skip code and says why."""

import json
import os
import sys

import pytest

from conftest import assert_played, assert_wall, local_host_vars, ovractl_executable, signage_wall
from sshd import Sshd, SshdUnavailable

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test


@pytest.fixture(scope="module")
def sshd(root):
    server = Sshd(root / "sshd")
    try:
        server.start()
    except SshdUnavailable as why:
        if os.geteuid() == 0:
            pytest.fail("as root the SSH test must run, but: %s" % why)
        message = "no SSH server could be started as a user other than root: %s" % why
        sys.stderr.write("SKIPPED: %s\n" % message)
        pytest.exit(message, returncode=SKIPPED)
    yield server
    server.stop()


def test_signage_wall_over_ssh(ansible, hosts, sshd):
    local, remote = hosts("wall-local"), hosts("wall-ssh")
    remote_vars = dict(sshd.host_vars(), ovra_environment=remote.environment,
                       ovractl=ovractl_executable())
    playbook, inventory, wall_vars = signage_wall(
        ansible, {"wall-local": local_host_vars(local), "wall-ssh": remote_vars})
    status, output = ansible.play(playbook, inventory)
    assert_played(status, output)
    assert "ok: [wall-ssh]" in output and "changed: [wall-ssh]" in output, output
    for host in (local, remote):
        assert_wall(host, wall_vars)
    status, output = ansible.play(playbook, inventory)
    assert_played(status, output)
    assert output.count("changed=0") == 2, output


def test_facts_over_ssh_come_from_the_hosts_own_server(ansible, hosts, sshd):
    remote = hosts("facts-ssh")
    inventory = ansible.inventory({"facts-ssh": dict(sshd.host_vars(),
                                                     ovra_environment=remote.environment)},
                                  "ssh-facts.json")
    playbook = ansible.root / "ssh-facts.yml"
    playbook.write_text(
        "- hosts: all\n"
        "  gather_facts: false\n"
        "  environment: '{{ ovra_environment }}'\n"
        "  tasks:\n"
        "    - ovra.display.ovra_facts: {modes: false}\n"
        "    - ansible.builtin.copy: {content: '{{ ansible_facts.ovra | to_json }}', dest: %s}\n"
        "      delegate_to: localhost\n" % (ansible.root / "ssh-facts.out"))
    status, output = ansible.play(playbook, inventory)
    assert_played(status, output)
    facts = json.loads((ansible.root / "ssh-facts.out").read_text())
    assert [d["id"] for d in facts["displays"]] == ["0x40100", "0x30200", "0x30300"]
    assert facts["driver"]["log"] == str(remote.home / "ovraSDK.log")
    status_lines = remote.ovractl("status")
    assert "process: %d" % facts["driver"]["pid"] in status_lines, status_lines
