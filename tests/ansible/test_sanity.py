"""ansible-test sanity on a copy of the collection, the tests that run offline;
and, for the documentation checks that ansible-test runs only in virtual
environments it fills from the Python package index (ansible-doc,
validate-modules), the same questions asked of Debian's ansible-doc and of each
module's argument_spec."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys

import pytest

from conftest import COLLECTION, REPOSITORY

# Tests whose requirements ansible-test installs with pip from the package index.
NEEDS_PACKAGE_INDEX = ["ansible-doc", "import", "pep8", "pylint", "runtime-metadata",
                       "validate-modules", "yamllint"]
MODULES = sorted(p.stem for p in (COLLECTION / "plugins" / "modules").glob("ovra_*.py"))


@pytest.fixture(scope="module")
def copy(tmp_path_factory):
    """The collection where ansible-test wants it: .../ansible_collections/ovra/display."""
    root = tmp_path_factory.mktemp("sanity")
    target = root / "ansible_collections" / "ovra" / "display"
    shutil.copytree(COLLECTION, target, ignore=shutil.ignore_patterns("output", "__pycache__"))
    return root, target


def test_ansible_test_sanity_offline(copy):
    root, target = copy
    home = root / "home"  # ansible-test keeps its caches under ~/.ansible/test
    home.mkdir()
    version = "%d.%d" % sys.version_info[:2]
    command = ["ansible-test", "sanity", "--local", "--python", version,
               "--python-interpreter", sys.executable, "--color", "no"]
    for name in NEEDS_PACKAGE_INDEX:
        command += ["--skip-test", name]
    env = dict((k, v) for k, v in os.environ.items() if not k.startswith("ANSIBLE_"))
    env.update(HOME=str(home), ANSIBLE_HOME=str(home / ".ansible"))
    done = subprocess.run(command, cwd=str(target), capture_output=True, text=True, timeout=300,
                          env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    assert 'Running sanity test "compile"' in done.stdout, done.stdout


def documented_options(ansible, module):
    env = dict(ansible.base, ANSIBLE_COLLECTIONS_PATH=str(REPOSITORY / "ansible"))
    done = subprocess.run(["ansible-doc", "--json", "ovra.display." + module],
                          capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    doc = json.loads(done.stdout)["ovra.display." + module]["doc"]
    assert doc["short_description"] and doc["description"]
    return doc.get("options") or {}


class ArgumentSpecSeen(Exception):
    pass


def argument_spec(module):
    """The module's AnsibleModule arguments, caught when main() makes it."""
    sys.path.insert(0, str(REPOSITORY / "ansible"))
    try:
        module_spec = importlib.util.spec_from_file_location(
            "ansible_collections.ovra.display.plugins.modules." + module,
            str(COLLECTION / "plugins" / "modules" / (module + ".py")))
        loaded = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(loaded)
    finally:
        sys.path.pop(0)
    seen = {}

    def catch(**kwargs):
        seen.update(kwargs)
        raise ArgumentSpecSeen()

    loaded.AnsibleModule = catch
    with pytest.raises(ArgumentSpecSeen):
        loaded.main()
    return seen


def compare(documented, specified, where):
    assert sorted(documented) == sorted(specified), where
    for name, option in specified.items():
        doc = documented[name]
        label = "%s.%s" % (where, name)
        assert doc.get("type", "str") == option.get("type", "str"), label
        assert bool(doc.get("required", False)) == bool(option.get("required", False)), label
        assert doc.get("default") == option.get("default"), label
        assert doc.get("choices") == option.get("choices"), label
        assert doc.get("elements") == option.get("elements"), label
        if option.get("options") or doc.get("suboptions"):
            compare(doc.get("suboptions") or {}, option.get("options") or {}, label)


@pytest.mark.parametrize("module", MODULES)
def test_documentation_matches_the_arguments(ansible, module):
    seen = argument_spec(module)
    compare(documented_options(ansible, module), seen["argument_spec"], module)
    assert seen.get("supports_check_mode") is True, module
