"""docs/ansible.md as a user follows it: the install commands are the ones the
tests run, the inventory is one Ansible reads, and the signage-wall playbook runs
on two hosts, then runs again changing nothing."""

import json
import re
import subprocess

import yaml

from conftest import (COLLECTION, DOCS, REPOSITORY, assert_played, assert_wall, docs_block,
                      local_host_vars, signage_wall)

MODULES = sorted(p.stem for p in (COLLECTION / "plugins" / "modules").glob("ovra_*.py"))


def test_the_install_commands_are_the_tested_ones(ansible):
    text = DOCS.read_text()
    installed = "ansible-galaxy collection install --offline -p ~/.ansible/collections ./%s" \
        % COLLECTION.relative_to(REPOSITORY)
    assert installed in text
    built = ansible.root / "built"
    built.mkdir()
    done = subprocess.run(["ansible-galaxy", "collection", "build", "--output-path", str(built),
                           str(COLLECTION)], capture_output=True, text=True, timeout=120,
                          env=ansible.base, cwd=str(ansible.root))
    assert done.returncode == 0, done.stdout + done.stderr
    tarball = built / "ovra-display-1.0.0.tar.gz"
    assert "ansible-galaxy collection install --offline %s" % tarball.name in text
    done = subprocess.run(["ansible-galaxy", "collection", "install", "--offline", "-p",
                           str(ansible.root / "from-tarball"), str(tarball)],
                          capture_output=True, text=True, timeout=120, env=ansible.base,
                          cwd=str(ansible.root))
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_inventory_reads(ansible):
    path = ansible.root / "documented-inventory.yml"
    path.write_text(docs_block("# inventory.yml"))
    done = subprocess.run(["ansible-inventory", "-i", str(path), "--graph"], capture_output=True,
                          text=True, timeout=120, env=ansible.base, cwd=str(ansible.root))
    assert done.returncode == 0, done.stderr
    assert "@signage:" in done.stdout and "wall-03.example.net" in done.stdout, done.stdout


def test_the_signage_wall_playbook(ansible, hosts):
    walls = [hosts("wall-1"), hosts("wall-2")]
    playbook, inventory, wall_vars = signage_wall(
        ansible, dict((host.name, local_host_vars(host)) for host in walls))
    status, output = ansible.play(playbook, inventory, "--check", "--diff")
    assert_played(status, output)
    assert output.count("changed=2") == 2, output  # the layout and the color loop
    status, output = ansible.play(playbook, inventory)
    assert_played(status, output)
    for host in walls:
        assert_wall(host, wall_vars)
    status, output = ansible.play(playbook, inventory)
    assert_played(status, output)
    assert output.count("changed=0") == 2, output


def test_every_example_runs(ansible, hosts):
    """The task examples of docs/ansible.md and of every module's documentation, in
    one play on the simulated machine."""
    tasks = [block for block in re.findall(r"```yaml\n(.*?)```", DOCS.read_text(), re.S)
             if block.startswith("- ovra.display.")]
    assert len(tasks) >= 3
    for module in MODULES:
        tasks.append(subprocess.run(
            ["ansible-doc", "--json", "ovra.display." + module], capture_output=True, text=True,
            timeout=120, env=ansible.base, check=True).stdout)
        tasks[-1] = json.loads(tasks[-1])["ovra.display." + module]["examples"]
    play = [{"hosts": "all", "gather_facts": False, "environment": "{{ ovra_environment }}",
             "tasks": [task for block in tasks for task in yaml.safe_load(block)]}]
    playbook = ansible.root / "examples.yml"
    playbook.write_text(yaml.safe_dump(play))
    host = hosts("examples")
    inventory = ansible.inventory({"examples": local_host_vars(host)}, "examples.json")
    status, output = ansible.play(playbook, inventory)
    assert_played(status, output)
