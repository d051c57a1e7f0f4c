"""Every Python example of docs/python.md runs as shown against the real server."""

import re

import pytest

from conftest import REPOSITORY

DOC = REPOSITORY / "docs" / "python.md"
EXAMPLES = re.findall(r"```python\n(.*?)```", DOC.read_text(), re.S)


def test_the_document_has_examples():
    assert len(EXAMPLES) >= 3


@pytest.mark.parametrize("number", range(len(EXAMPLES)))
def test_example_runs(registered, number, capsys):
    exec(compile(EXAMPLES[number], "%s example %d" % (DOC.name, number + 1), "exec"), {})
    if number == 0:
        out = capsys.readouterr().out
        assert "0x30200 OVRA_DISPLAYTYPE_HDMI" in out and "\nMONITOR_OFF\n" in out
        assert "GetEDID([in] unsigned long DisplayID" in out
        assert "   3  propget    Error() -> unsigned long (DISPLAY_ERROR_CODES)\n" in out
        assert "\n<ovra IDisplay>\nMONITOR_ON\n" in out
