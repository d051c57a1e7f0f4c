#!/usr/bin/env python3
"""Checks every #include of src/ against the "May use:" paragraph of its folder's README.

A folder may include its own headers and those of the folders its README lists
("May use: src/com, src/api ..."; a listed folder includes its subfolders). A line
"`file.cpp` may also use: src/x ..." widens the list for one file. A folder
without a README follows the nearest parent folder that has one.

Usage: check_layers.py SRC_DIR        prints each wrong include as file:line
       check_layers.py --self-test    checks the checker on a small tree
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
FOLDER = re.compile(r'src/([A-Za-z0-9_/]+)')


def readme_rules(readme):
    """The folders the README allows, and the per-file extras."""
    allowed, extras = set(), {}
    paragraph = None
    for line in open(readme, encoding="utf-8").read().splitlines() + [""]:
        file_rule = re.match(r"^`([^`]+)` may also use:(.*)$", line)
        if file_rule:
            extras[file_rule.group(1)] = {m.rstrip("/.,") for m in FOLDER.findall(file_rule.group(2))}
            continue
        if line.startswith("May use:"):
            paragraph = line
        elif paragraph is not None and line.strip():
            paragraph += " " + line
        elif paragraph is not None:
            allowed |= {m.rstrip("/.,") for m in FOLDER.findall(paragraph)}
            paragraph = None
    return allowed, extras


def folders_of(src):
    """Every folder under src that holds sources, relative to src."""
    found = []
    for root, _, files in os.walk(src):
        if any(f.endswith((".h", ".cpp")) for f in files):
            found.append(os.path.relpath(root, src))
    return found


def rules_for(src, folder):
    path = folder
    while path and path != ".":
        readme = os.path.join(src, path, "README.md")
        if os.path.exists(readme):
            return path, readme_rules(readme)
        path = os.path.dirname(path)
    return None, (set(), {})


def within(folder, root):
    return folder == root or folder.startswith(root + "/")


def check(src):
    problems = []
    known = folders_of(src)
    for folder in known:
        owner, (allowed, extras) = rules_for(src, folder)
        if owner is None:
            problems.append(f"{folder}: no README.md with a 'May use:' line")
            continue
        for name in sorted(os.listdir(os.path.join(src, folder))):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(src, folder, name)
            permitted = allowed | extras.get(name, set())
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    target = os.path.dirname(match.group(1))
                    if not any(within(target, k) for k in known):
                        continue  # not one of ours (a system or test header)
                    if within(target, owner) or any(within(target, p) for p in permitted):
                        continue
                    problems.append(
                        f"src/{folder}/{name}:{number}: includes \"{match.group(1)}\", but "
                        f"src/{owner}/README.md may use only "
                        f"{', '.join('src/' + p for p in sorted(permitted)) or 'its own folder'}")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as src:
        def write(path, text):
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                f.write(text)
        write("low/README.md", "# low\n\nMay use: nothing of ours.\n")
        write("low/a.h", "#pragma once\n")
        write("high/README.md", "# high\n\nMay use: src/low.\n\n`b.cpp` may also use: src/top.\n")
        write("high/b.cpp", '#include "low/a.h"\n#include "top/c.h"\n#include <vector>\n')
        write("high/sub/d.h", '#include "high/b.h"\n')
        write("top/README.md", "May use: src/high,\nsrc/low.\n")
        write("top/c.h", '#include "high/sub/d.h"\n')
        assert check(src) == [], check(src)
        write("low/e.cpp", '#include "com/x.h"\n#include "high/sub/d.h"\n')
        problems = check(src)
        assert len(problems) == 1 and problems[0].startswith("src/low/e.cpp:2:"), problems
    print("layer checker self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1])
    for problem in problems:
        print(problem)
    if not problems:
        print("every include follows its folder's README")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
