#!/usr/bin/env python3
"""The code against the layer table in docs/development.md.

    check-layers.py SOURCE_DIR

The table (between the "layers" markers) names, for every library folder, its
library, its namespace and the folders it may include. This check holds the
code to it:

- every folder of sources outside tests/, tools/, bench/ has a row;
- a row may include only rows above it, so the layers cannot form a circle;
- every `#include "folder/..."` in a row's files names its own folder or one
  the row allows;
- every namespace a file opens at the top level is the row's namespace, one
  inside it, or one the row's namespace cell names;
- the library the row names is built from that folder's CMakeLists.txt;
- no code outside params/ names a parameter by a string literal of its id
  (the table's `ids` are the one spelling; the toolkit's gallery has demo
  parameters of its own).

Prints one line per problem and exits 1 when there is any.
"""

import os
import re
import sys

source = sys.argv[1]
problems = []
programs = {"tests", "tools", "bench", "docs", "scripts", "cmake", ".ci", ".git"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def ticked(cell):
    return re.findall(r"`([^`]+)`", cell)


# The table.
doc = read(os.path.join(source, "docs", "development.md"))
found = re.search(r"<!-- layers[^>]*-->\n(.*?)<!-- /layers -->", doc, re.S)
if not found:
    sys.exit("docs/development.md: no layer table between <!-- layers --> and <!-- /layers -->")

rows = []
for line in found.group(1).splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) != 4 or not cells[0].startswith("`"):
        continue
    folder = ticked(cells[0])[0]
    rows.append({"folder": folder, "library": ticked(cells[1])[0] if ticked(cells[1]) else "",
                 "namespaces": ticked(cells[2]), "may": ticked(cells[3])})
by_folder = {r["folder"]: r for r in rows}
if len(rows) < 3:
    sys.exit("docs/development.md: the layer table has fewer than three rows")

# Order: a row includes only rows above it.
for index, row in enumerate(rows):
    above = {r["folder"] for r in rows[:index]}
    for other in row["may"]:
        if other not in by_folder:
            problems.append(f"table: {row['folder']} may include {other}, which has no row")
        elif other not in above:
            problems.append(f"table: {row['folder']} may include {other}, which is not above it: the layers would circle")


def row_of(path):
    """The deepest row whose folder holds `path` (a path relative to the source)."""
    best = None
    for folder in by_folder:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def strip_code(text):
    """The text without comments, string and character literals (braces in them do not count)."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'R"\((.*?)\)"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", text)


def top_level_namespaces(text):
    """The namespaces opened outside any other braces, but for those opened
    only to declare another layer's class ahead (`namespace a { class B; }`)."""
    code = strip_code(text)
    names, depth, opened = [], 0, None
    for token in re.finditer(r"\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{|[{}]", code):
        t = token.group(0)
        if t == "{":
            depth += 1
        elif t == "}":
            depth -= 1
            if depth == 0 and opened is not None:
                name, start = opened
                if not re.fullmatch(r"(\s*(class|struct)\s+\w+\s*;)*\s*", code[start:token.start()]):
                    names.append(name)
                opened = None
        else:
            if depth == 0:
                opened = (token.group(1) or "", token.end())
            depth += 1
    return names


def namespace_allowed(name, row):
    if name == "":
        return True  # anonymous: the file's own
    return any(name == ns or name.startswith(ns + "::") for ns in row["namespaces"])


# Every source folder has a row; every file keeps to its row.
for folder, dirs, files in os.walk(source):
    relative = os.path.relpath(folder, source).replace(os.sep, "/")
    top = relative.split("/")[0]
    dirs[:] = [d for d in dirs if not d.startswith("build")]
    if relative == "." or top in programs:
        continue
    for name in sorted(files):
        if not name.endswith((".h", ".cpp")):
            continue
        path = f"{relative}/{name}"
        row_folder = row_of(path)
        if row_folder is None:
            problems.append(f"{path}: its folder has no row in the layer table")
            continue
        row = by_folder[row_folder]
        text = read(os.path.join(source, path))
        for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
            if "/" not in included:
                continue  # beside the file
            target = row_of(included)
            if target is None:
                if included.split("/")[0] in os.listdir(source):
                    problems.append(f"{path}: includes {included}, which is in no library folder")
                continue
            if target != row_folder and target not in row["may"]:
                problems.append(f"{path}: includes {included} ({target}), which {row_folder} may not include")
        for ns in top_level_namespaces(text):
            if not namespace_allowed(ns, row):
                problems.append(f"{path}: opens namespace {ns}, not {' or '.join(row['namespaces']) or 'none'}")

# Libraries: each row's library is built from its folder (or the folder above with the CMakeLists.txt).
for row in rows:
    folder = row["folder"].rstrip("/")
    while folder and not os.path.exists(os.path.join(source, folder, "CMakeLists.txt")):
        folder = os.path.dirname(folder)
    cmake = read(os.path.join(source, folder, "CMakeLists.txt")) if folder else ""
    if not re.search(r"\b(add_library|juce_add_plugin)\(\s*" + re.escape(row["library"]) + r"\b", cmake):
        problems.append(f"table: {row['folder']} names library {row['library']}, which {folder or '?'}/CMakeLists.txt does not build")

# Parameter ids: spelled once, in params/Parameters.h.
parameters = read(os.path.join(source, "params", "Parameters.h"))
ids_block = re.search(r"namespace ids\s*\{(.*?)\}", parameters, re.S)
ids = re.findall(r'=\s*"([^"]+)"', ids_block.group(1)) if ids_block else []
if len(ids) < 3:
    problems.append("params/Parameters.h: no parameter ids found in its ids namespace")
id_literal = re.compile(r'"(' + "|".join(map(re.escape, ids)) + r')"') if ids else None
own_ids = {"params", "tools/toolkit-gallery"}
for folder in [r["folder"].rstrip("/") for r in rows] + ["tools"]:
    for directory, dirs, files in os.walk(os.path.join(source, folder)):
        relative = os.path.relpath(directory, source).replace(os.sep, "/")
        if any(relative == o or relative.startswith(o + "/") for o in own_ids):
            continue
        for name in sorted(files):
            if id_literal is None or not name.endswith((".h", ".cpp")):
                continue
            code = re.sub(r"//[^\n]*|/\*.*?\*/", " ", read(os.path.join(directory, name)), flags=re.S)
            for literal in sorted(set(id_literal.findall(code))):
                problems.append(f"{relative}/{name}: names parameter \"{literal}\" by a literal; use params::ids")

problems = list(dict.fromkeys(problems))  # a folder inside another row's is walked twice
for problem in problems:
    print(problem)
print(f"layers: {len(rows)} rows, {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
