#!/usr/bin/env python3
"""Checks every #include of src/ against the "May use:" paragraph of its folder's README.

Layers. Every folder under src/ that holds sources is a layer and has a README.md of its
own; a folder without one is reported. A layer may include its own headers and those of the
folders its README lists ("May use: src/com, src/api ..."). A listed folder is that folder
alone: a subfolder is a layer of its own and is listed by its own path, and a parent's files
may use a subfolder only when they list it (and the other way round).

Restrictions. The words after a listed folder, up to the next listed folder, the end of the
sentence or a ';', qualify it. When they say "only", the folder may be used only for the
headers they name in backticks (`api/video_components.h`, or `json.h` inside that folder);
an "only" that names no header is reported, since it cannot be checked. A line
"`file.cpp` may also use: src/x ..." widens the list for one file, with the same grammar.

Includes. Every form is read: quoted and angled, with any spacing, after a comment, split
over lines. A quoted include is looked up beside the including file first, then under src/,
as the compiler does, so "../services/x.h" is the services header it names; an angled one
under src/. An include that leaves src/ through "..", or is made of a macro, is reported.
What resolves to no folder of src/ (the standard library, the system) is not ours.

Pending problems. `--pending FILE` names problems that are known and being removed by a
change in flight, one a line as the check prints them without the line number, or the start
of that ('#' starts a comment). They are not reported; a line that no longer matches a problem is, so the list
can only shrink.

Usage: check_layers.py [--pending FILE] SRC_DIR   prints each problem as file:line: what
                                                  is wrong
       check_layers.py --self-test                shows each way around the check caught
"""
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
DIRECTIVE = re.compile(r"^\s*#\s*include(?:_next)?\b\s*(.*)$")
QUOTED = re.compile(r'^"([^"]+)"')
ANGLED = re.compile(r"^<([^>]+)>")
MENTION = re.compile(r"src/([A-Za-z0-9_]+(?:/[A-Za-z0-9_]+)*)")
HEADER_NAME = re.compile(r"`([A-Za-z0-9_./]+\.(?:h|hpp|inc))`")
ONLY = re.compile(r"\bonly\b")
CLAUSE_END = re.compile(r"\.(?:\s|$)|;")
FILE_RULE = re.compile(r"^`([^`]+)` may also use:(.*)$")


class Rules:
    """What one layer (or one file of it) may include: folder -> None (any header) or
    the set of headers (paths under src/) a restriction allows."""

    def __init__(self):
        self.folders = {}
        self.problems = []  # README sentences that cannot be checked

    def add(self, text, where):
        mentions = list(MENTION.finditer(text))
        for index, mention in enumerate(mentions):
            folder = mention.group(1)
            end = mentions[index + 1].start() if index + 1 < len(mentions) else len(text)
            qualifier = text[mention.end():end]
            stop = CLAUSE_END.search(qualifier)
            if stop:
                qualifier = qualifier[:stop.start()]
            if not ONLY.search(qualifier):
                self.folders[folder] = None
                continue
            headers = {name if "/" in name else f"{folder}/{name}"
                       for name in HEADER_NAME.findall(qualifier)}
            if not headers:
                self.problems.append(f"{where}: \"src/{folder}{qualifier.rstrip()}\" says only, "
                                     f"but names no header in backticks")
            if self.folders.get(folder, set()) is not None:
                self.folders[folder] = self.folders.get(folder, set()) | headers

    def allows(self, header):
        folder = os.path.dirname(header)
        if folder not in self.folders:
            return False
        headers = self.folders[folder]
        return headers is None or header in headers

    def describe(self):
        parts = []
        for folder in sorted(self.folders):
            headers = self.folders[folder]
            if headers is None:
                parts.append(f"src/{folder}")
            elif headers:
                parts.append(f"src/{folder} ({', '.join(sorted(headers))} only)")
            else:
                parts.append(f"src/{folder} (no header named)")
        return ", ".join(parts) or "its own folder"


def read_readme(path, relative):
    """The layer's rules and the per-file extras of the README at `path`."""
    layer, extras = Rules(), {}
    paragraph = None
    for number, line in enumerate(open(path, encoding="utf-8").read().splitlines() + [""], 1):
        file_rule = FILE_RULE.match(line)
        if file_rule:
            rules = extras.setdefault(file_rule.group(1), Rules())
            rules.add(file_rule.group(2), f"{relative}:{number}")
            layer.problems += rules.problems
            rules.problems = []
            continue
        if line.startswith("May use:"):
            paragraph, start = line[len("May use:"):], number
        elif paragraph is not None and line.strip():
            paragraph += " " + line
        elif paragraph is not None:
            layer.add(paragraph, f"{relative}:{start}")
            paragraph = None
    return layer, extras


def directives(path):
    """(line number, text after `include`) of every include directive in the file, with
    comments removed and continued lines joined, as the preprocessor sees them."""
    text = open(path, encoding="utf-8", errors="replace").read()
    # Comments become one space (a block comment keeps its newlines, so numbers hold);
    # string literals are kept whole so that "//" inside one is not a comment.
    def blank(match):
        token = match.group(0)
        if token.startswith(("/*", 'R"')):
            return " " + "\n" * token.count("\n")
        return " " if token.startswith("//") else token
    text = re.sub(r'R"([^(\s]*)\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'
                  r"'(?:\\.|[^'\\\n])*'", blank, text, flags=re.S)
    lines = text.split("\n")
    number = 0
    while number < len(lines):
        first = number
        logical = lines[number]
        while logical.endswith("\\") and number + 1 < len(lines):
            number += 1
            logical = logical[:-1] + lines[number]
        number += 1
        match = DIRECTIVE.match(logical)
        if match:
            yield first + 1, match.group(1).strip()


def resolve(src, including, spelled, quoted):
    """The included file as a path under src/, None when it is not ours, or "outside" when
    it climbs out of src/."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), spelled))
    candidates.append(os.path.join(src, spelled))
    for candidate in candidates:
        relative = os.path.relpath(os.path.normpath(candidate), src)
        if relative == ".." or relative.startswith("../"):
            if os.path.exists(candidate):
                return "outside"
            continue
        if os.path.isfile(os.path.join(src, relative)):
            return relative
    # A header of one of our folders that does not exist yet (or was mistyped) still names
    # that folder; anything else is the system's.
    relative = os.path.relpath(os.path.normpath(os.path.join(src, spelled)), src)
    if relative.startswith(".."):
        return "outside" if spelled.startswith(".") else None
    folder = os.path.dirname(relative)
    return relative if folder and os.path.isdir(os.path.join(src, folder)) else None


def source_folders(src):
    found = []
    for root, _, files in os.walk(src):
        if any(f.endswith(SOURCE_SUFFIXES) for f in files):
            found.append(os.path.relpath(root, src))
    return sorted(found)


def check(src):
    problems = []
    for folder in source_folders(src):
        readme = os.path.join(src, folder, "README.md")
        if not os.path.exists(readme):
            # Its includes are checked once it says what it may use.
            problems.append(f"src/{folder}: no README.md with a 'May use:' paragraph; every "
                            f"folder of sources is a layer of its own")
            continue
        layer, extras = read_readme(readme, f"src/{folder}/README.md")
        problems += layer.problems
        for name in sorted(os.listdir(os.path.join(src, folder))):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(src, folder, name)
            rules = extras.get(name)
            for number, spelled in directives(path):
                where = f"src/{folder}/{name}:{number}"
                form = QUOTED.match(spelled) or ANGLED.match(spelled)
                if not form:
                    problems.append(f"{where}: an include made of a macro ({spelled}) "
                                    f"cannot be checked; write the header's path")
                    continue
                header = resolve(src, path, form.group(1), spelled.startswith('"'))
                if header is None:
                    continue
                if header == "outside":
                    problems.append(f"{where}: includes {spelled}, which lies outside src/")
                    continue
                if os.path.dirname(header) == folder or layer.allows(header) or (
                        rules and rules.allows(header)):
                    continue
                allowed = layer.describe()
                if rules:
                    allowed += f"; {name} also {rules.describe()}"
                problems.append(f"{where}: includes {spelled} (src/{header}), but "
                                f"src/{folder}/README.md may use only {allowed}")
    return problems


# --- self-test -------------------------------------------------------------------------

# A tree that follows its READMEs; each case below adds one file (or README) that walks
# around the check in one way, and names the problem the check must then report.
CLEAN_TREE = {
    "low/README.md": "# low\n\nMay use: nothing of ours.\n",
    "low/a.h": "#pragma once\n",
    "low/b.h": "#pragma once\n",
    "low/deep/README.md": "May use: src/low.\n",
    "low/deep/d.h": '#include "low/a.h"\n',
    "high/README.md": ("# high\n\nMay use: src/low (for `a.h` only), src/low/deep. The rest\n"
                       "only of its own.\n\n`wide.cpp` may also use: src/top.\n"),
    "high/c.cpp": ('#include "low/a.h"\n#include "low/deep/d.h"\n#include "c.h"\n'
                   '#include <vector>\n#include <sys/stat.h>\n#include "sqlite3.h"\n'),
    "high/c.h": "#pragma once\n",
    "high/wide.cpp": '#include "top/t.h"\n',
    "top/README.md": "May use: src/high,\nsrc/low.\n",
    "top/t.h": '#include "high/c.h"\n#include "low/b.h"\n#include "../low/a.h"\n',
}

EVASIONS = [
    ("an angled include", {"low/x.cpp": "#include <high/c.h>\n"},
     'src/low/x.cpp:1: includes <high/c.h> (src/high/c.h)'),
    ("a relative quoted include", {"low/x.cpp": '#include "../high/c.h"\n'},
     'src/low/x.cpp:1: includes "../high/c.h" (src/high/c.h)'),
    ("a path resolved beside the file", {"low/x.cpp": '#include "deep/d.h"\n'},
     'src/low/x.cpp:1: includes "deep/d.h" (src/low/deep/d.h)'),
    ("odd spacing", {"low/x.cpp": '  #   include\t"high/c.h"\n'},
     'src/low/x.cpp:1: includes "high/c.h" (src/high/c.h)'),
    ("an include after a block comment", {"low/x.cpp": '/* one */ #include "high/c.h"\n'},
     'src/low/x.cpp:1: includes "high/c.h" (src/high/c.h)'),
    ("an include split over lines", {"low/x.cpp": '#include \\\n  "high/c.h"\n'},
     'src/low/x.cpp:1: includes "high/c.h" (src/high/c.h)'),
    ("a header that does not exist yet", {"low/x.cpp": '#include "high/later.h"\n'},
     'src/low/x.cpp:1: includes "high/later.h" (src/high/later.h)'),
    ("an include made of a macro", {"low/x.cpp": '#define H "high/c.h"\n#include H\n'},
     "src/low/x.cpp:2: an include made of a macro (H)"),
    ("an include that leaves src/", {"low/x.cpp": '#include "../../elsewhere/e.h"\n'},
     'src/low/x.cpp:1: includes "../../elsewhere/e.h", which lies outside src/'),
    ("a folder without a README", {"high/sub/s.cpp": "int s;\n"},
     "src/high/sub: no README.md"),
    ("a parent reaching into a sub-layer it does not list",
     {"top/y.cpp": '#include "low/deep/d.h"\n'},
     'src/top/y.cpp:1: includes "low/deep/d.h" (src/low/deep/d.h)'),
    ("a sub-layer reaching into its parent beyond its list",
     {"low/deep/y.cpp": '#include "high/c.h"\n'},
     'src/low/deep/y.cpp:1: includes "high/c.h" (src/high/c.h)'),
    ("a header the 'only' does not name", {"high/y.cpp": '#include "low/b.h"\n'},
     'src/high/y.cpp:1: includes "low/b.h" (src/low/b.h), but src/high/README.md may use '
     'only src/low (low/a.h only), src/low/deep'),
    ("one file's extra used by another", {"high/y.cpp": '#include "top/t.h"\n'},
     'src/high/y.cpp:1: includes "top/t.h" (src/top/t.h)'),
    ("an 'only' that names no header",
     {"top/README.md": "May use: src/high, src/low for its first header only.\n",
      "top/t.h": '#include "high/c.h"\n'},
     'src/top/README.md:1: "src/low for its first header only" says only'),
]


def self_test():
    def build(tree):
        src = tempfile.mkdtemp()
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                f.write(text)
        return src

    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        tempfile.tempdir = scratch
        problems = check(build(CLEAN_TREE))
        if problems:
            print("the clean tree fails:\n  " + "\n  ".join(problems))
            failures += 1
        for name, files, expected in EVASIONS:
            problems = check(build({**CLEAN_TREE, **files}))
            if len(problems) == 1 and problems[0].startswith(expected):
                print(f"caught: {name}")
            else:
                print(f"MISSED: {name}\n  expected {expected}\n  got {problems}")
                failures += 1
        # A pending line hides the problem it names, and fails once nothing matches it.
        src = build({**CLEAN_TREE, "low/x.cpp": "#include <high/c.h>\n"})
        listed = os.path.join(scratch, "pending.txt")
        with open(listed, "w", encoding="utf-8") as f:
            f.write("# known\nsrc/low/x.cpp: includes <high/c.h>\nsrc/low/gone.cpp: includes\n")
        problems = apply_pending(check(src), listed)
        if len(problems) == 1 and "remove the line: src/low/gone.cpp" in problems[0]:
            print("caught: a pending line that no longer matches")
        else:
            print(f"MISSED: a pending line that no longer matches\n  got {problems}")
            failures += 1
        tempfile.tempdir = None
    print("layer checker self-test " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def without_line_number(problem):
    return re.sub(r"^(\S+?):\d+: ", r"\1: ", problem)


def apply_pending(problems, path):
    """The problems not listed in the pending file, and a problem for each stale line."""
    pending = set()
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#"):
            pending.add(line)
    def listed(problem):
        return any(without_line_number(problem).startswith(line) for line in pending)
    kept = [p for p in problems if not listed(p)]
    stale = [f"{path}: no longer reported, remove the line: {line}" for line in sorted(pending)
             if not any(without_line_number(p).startswith(line) for p in problems)]
    return kept + stale


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    args = argv[1:]
    pending = None
    if len(args) == 3 and args[0] == "--pending":
        pending, args = args[1], args[2:]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(args[0])
    if pending:
        problems = apply_pending(problems, pending)
    for problem in problems:
        print(problem)
    if not problems:
        print("every include follows its folder's README" + (" (but the pending ones)" if pending else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
