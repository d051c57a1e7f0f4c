"""Hosts whose server is not registered, cannot start, whose Python lacks the
binding, whose driver cannot read its machine or refuses every write: one
playbook over all of them, each host asserting the message its modules give."""

import shutil

from conftest import DATA, PLAYBOOKS, assert_played, local_host_vars, server_executable


def test_failures_say_what_to_do(root, ansible, hosts):
    unregistered = hosts("unregistered", registered=False)

    unstartable = hosts("unstartable", registered=False)
    gone = root / "unstartable" / "bin"
    gone.mkdir()
    shutil.copy2(server_executable(), gone / "ovraSDK")
    unstartable.register(str(gone / "ovraSDK"))
    (gone / "ovraSDK").unlink()

    no_binding = hosts("no-binding")
    del no_binding.environment["PYTHONPATH"]

    broken = root / "broken.json"
    broken.write_text("{bad")
    broken_profile = hosts("broken-profile", machine=broken)
    refusing = hosts("refusing-driver", machine=DATA / "refusing-driver.json")

    inventory = ansible.inventory(dict(
        (host.name, local_host_vars(host, case=host.name))
        for host in (unregistered, unstartable, no_binding, broken_profile, refusing)))
    status, output = ansible.play(PLAYBOOKS / "failures.yml", inventory, "--forks", "5")
    # Every host's facts task fails but for the refusing driver's; ignored.
    assert status == 0, output
    assert "failed=0" in output and "unreachable=0" in output, output
    assert output.count("ignored=1") >= 4, output
    # Each host ran the assertions of its case.
    for case in ("unregistered", "unstartable", "no-binding", "broken-profile", "refusing-driver"):
        assert output.count("ok: [%s] => {" % case) == 1, output
