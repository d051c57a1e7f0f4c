"""Each module's playbook against localhost (local connection) and a real server
on the simulated machine: the change, its idempotent second run, check mode
changing nothing, the diff, refusals naming the Error bits. The playbooks assert;
ovractl reads back what the server keeps."""

import pytest

from conftest import PLAYBOOKS, assert_played, local_host_vars

MODULE_PLAYBOOKS = ["facts", "layout", "color", "vcp", "power"]


@pytest.mark.parametrize("name", MODULE_PLAYBOOKS)
def test_playbook(ansible, hosts, name):
    host = hosts(name)
    inventory = ansible.inventory({"display-host": local_host_vars(host)}, name + ".json")
    status, output = ansible.play(PLAYBOOKS / (name + ".yml"), inventory)
    assert_played(status, output)


def test_diff_output_shows_before_and_after(ansible, hosts):
    """--diff on the command line prints the change as the default callback shows it."""
    host = hosts("diff")
    inventory = ansible.inventory({"display-host": local_host_vars(host)}, "diff.json")
    playbook = ansible.root / "diff.yml"
    playbook.write_text(
        "- hosts: all\n"
        "  gather_facts: false\n"
        "  environment: '{{ ovra_environment }}'\n"
        "  tasks:\n"
        "    - ovra.display.ovra_color: {display: 0x30300, brightness: 25}\n")
    status, output = ansible.play(playbook, inventory, "--diff", "--check")
    assert_played(status, output)
    assert '-        "blue": 0,' in output and '+        "blue": 25,' in output, output
    assert "changed=1" in output, output
    assert host.ovractl("c = Display.Color.Curves", "c.Get(0x30300)",
                        "c.Brightness.Blue")[-1] == "0"
