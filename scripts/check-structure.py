#!/usr/bin/env python3
"""Checks the two rules that keep the code's layers apart.

1. Includes point down: every `#include "a/b/C.h"` of the project's own code must go from an area to an
   area it may include. The table is the one in docs/code-map.md (section "Which area may include
   which"), so the page and the check cannot drift apart. A file in no area of the table fails too.
2. The CMake link graph has no cycle: with a build folder given, `cmake --graphviz` is written there and
   every cycle between the project's own targets is reported.

    scripts/check-structure.py [BUILD_DIR]
"""

import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODE_MAP = os.path.join(ROOT, "docs", "code-map.md")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c")
SKIPPED_DIRS = {".git", ".ci", "docs", "scripts", "cmake"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table():
    """Area -> set of areas it may include, from the code map's table."""
    with open(CODE_MAP, encoding="utf-8") as page:
        lines = page.read().splitlines()

    try:
        start = next(i for i, line in enumerate(lines) if line.startswith("## Which area may include which"))
    except StopIteration:
        sys.exit(f"{CODE_MAP}: no section 'Which area may include which'")

    table = {}
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        area = cells[0].strip("`")
        allowed = set(re.findall(r"`([^`]+)`", cells[1]))
        table[area] = allowed
    if not table:
        sys.exit(f"{CODE_MAP}: the include table is empty")

    # An area may include what the areas it names may include.
    closed = {}
    for area in table:
        reach, todo = set(), list(table[area])
        while todo:
            nxt = todo.pop()
            if nxt in reach:
                continue
            reach.add(nxt)
            todo.extend(table.get(nxt, ()))
        closed[area] = reach
    return closed


def area_of(path, areas):
    """The longest area that is a prefix of the path; `*` in an area stands for one folder name."""
    best = None
    for area in areas:
        pattern = "^" + re.escape(area).replace(r"\*", "[^/]+") + "(/|$)"
        match = re.match(pattern, path)
        if match and (best is None or len(match.group(0)) > len(best[1])):
            best = (area, match.group(0))
    if best is None:
        return None, None
    return best[0], best[1].rstrip("/")


def may_include(source_path, source_area, source_folder, target, target_area, target_folder, table):
    if source_area == target_area:
        if source_area == "tests":
            # A test folder's own helpers serve that folder and those below it; shared ones are in tests/support.
            return os.path.dirname(source_path).startswith(os.path.dirname(target))
        # Inside an area with a wildcard (one library per sub-folder), only the same sub-folder.
        return "*" not in source_area or source_folder == target_folder
    return target_area in table[source_area] or any(
        "*" in allowed and area_of(target_folder, [allowed])[0] for allowed in table[source_area])


def project_files():
    for folder, dirs, files in os.walk(ROOT):
        relative = os.path.relpath(folder, ROOT)
        top = relative.split(os.sep)[0]
        if top in SKIPPED_DIRS or top.startswith("build"):
            dirs[:] = []
            continue
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(relative, name))


def check_includes(table):
    problems = []
    for path in sorted(project_files()):
        source_area, source_folder = area_of(path, table)
        if source_area is None:
            problems.append(f"{path}: in no area of the table in docs/code-map.md")
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue  # a file of the same folder or a generated settings header
                target = match.group(1)
                target_area, target_folder = area_of(target, table)
                if target_area is None:
                    if os.path.exists(os.path.join(ROOT, target)):
                        problems.append(f"{path}:{number}: includes {target}, which is in no area")
                    continue
                if not may_include(path, source_area, source_folder, target, target_area, target_folder, table):
                    problems.append(f"{path}:{number}: {source_area} may not include {target} ({target_area})")
    return problems


def check_link_graph(build_dir):
    graph_dir = os.path.join(build_dir, "link-graph")
    os.makedirs(graph_dir, exist_ok=True)
    dot = os.path.join(graph_dir, "targets.dot")
    # One graph of the whole build, not one file per target.
    with open(os.path.join(build_dir, "CMakeGraphVizOptions.cmake"), "w", encoding="utf-8") as options:
        options.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build_dir, check=True,
                   stdout=subprocess.DEVNULL)

    names, edges = {}, {}
    with open(dot, encoding="utf-8") as graph:
        for line in graph:
            node = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', line)
            if node:
                names[node.group(1)] = node.group(2)
                continue
            edge = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
            if edge:
                edges.setdefault(edge.group(1), set()).add(edge.group(2))

    own = {n for n, label in names.items() if label.startswith("tavra")}
    state, cycles = {}, []

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if nxt not in own:
                continue
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt]
                cycles.append(" -> ".join(names[n] for n in cycle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(own):
        if node not in state:
            visit(node, [node])
    return [f"link cycle: {c}" for c in cycles]


def main():
    table = read_table()
    problems = check_includes(table)
    if len(sys.argv) > 1:
        problems += check_link_graph(os.path.abspath(sys.argv[1]))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} layering problem(s); the rules are in docs/code-map.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
