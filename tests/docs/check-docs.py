#!/usr/bin/env python3
"""The documentation against the tools and files it describes.

    check-docs.py SOURCE_DIR SORVANE_RENDER BUILT_MAN_PAGE

- every option `sorvane-render --help` lists is in the user's guide and in the
  manual page, and the manual page names no option that --help does not list;
- the built manual page has its version and groff finds nothing to warn about;
- every picture README.md and docs/*.md show exists, is a PNG and is at most
  400 KB, and every picture under docs/images/ is shown somewhere;
- every link to a section (#anchor), in a page or to another page, finds it;
- README's two commands are there, and .ci/run runs exactly README's test
  command.

Prints one line per problem and exits 1 when there is any.
"""

import os
import re
import subprocess
import sys

source, render, man_page = sys.argv[1:4]
problems = []


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def options_in(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*[a-z0-9]", text))


# Options: --help against the guide and the manual page.
help_text = subprocess.run([render, "--help"], capture_output=True, text=True, check=True).stdout
listed = options_in(help_text)
if len(listed) < 5:
    problems.append(f"sorvane-render --help lists only {sorted(listed)}: cannot check the docs against it")
guide = read(os.path.join(source, "docs", "guide.md"))
man_source = read(os.path.join(source, "docs", "sorvane-render.1.in")).replace("\\-", "-")
for option in sorted(listed - options_in(guide)):
    problems.append(f"docs/guide.md does not mention {option}, which sorvane-render --help lists")
for option in sorted(listed - options_in(man_source)):
    problems.append(f"docs/sorvane-render.1.in does not mention {option}, which sorvane-render --help lists")
for option in sorted(options_in(man_source) - listed - {"--help"}):  # the help need not list itself
    problems.append(f"docs/sorvane-render.1.in names {option}, which sorvane-render --help does not list")

# The built manual page.
if not os.path.isfile(man_page):
    problems.append(f"{man_page} was not built")
else:
    built = read(man_page)
    if "@" in built.split("\n.SH NAME")[0]:
        problems.append(f"{man_page} still holds an unreplaced @VARIABLE@")
    lint = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-z", man_page], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr.strip():
        problems.append(f"groff warns about {man_page}: {lint.stderr.strip()}")

# Pictures and section links in README.md and docs/*.md.
pages = [os.path.join(source, "README.md")] + sorted(
    os.path.join(source, "docs", name) for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md"))


def slug(heading):
    """A heading's anchor as GitHub makes it."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


anchors = {}
for page in pages:
    text = re.sub(r"```.*?```", "", read(page), flags=re.S)
    anchors[os.path.realpath(page)] = {slug(m) for m in re.findall(r"^#+ (.+)$", text, flags=re.M)}

shown = set()
for page in pages:
    text = re.sub(r"```.*?```", "", read(page), flags=re.S)
    here = os.path.dirname(page)
    name = os.path.relpath(page, source)
    for target in re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", text) + re.findall(r"<img [^>]*src=\"([^\"]+)\"", text):
        path = os.path.realpath(os.path.join(here, target))
        shown.add(path)
        if not os.path.isfile(path):
            problems.append(f"{name} shows {target}, which does not exist")
            continue
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                problems.append(f"{name} shows {target}, which is not a PNG")
        if os.path.getsize(path) > 400 * 1024:
            problems.append(f"{name} shows {target}, which is {os.path.getsize(path) // 1024} KB (at most 400)")
    for target in re.findall(r"(?<!!)\[[^\]]*\]\(([^)\s]*#[^)\s]+)\)", text):
        file_part, anchor = target.split("#", 1)
        linked = os.path.realpath(os.path.join(here, file_part)) if file_part else os.path.realpath(page)
        if linked in anchors and anchor not in anchors[linked]:
            problems.append(f"{name} links to {target}, but that page has no such section")

images = os.path.join(source, "docs", "images")
for picture in sorted(os.listdir(images)) if os.path.isdir(images) else []:
    if os.path.realpath(os.path.join(images, picture)) not in shown:
        problems.append(f"docs/images/{picture} is shown by no page: remove it or show it")

# README's two commands and .ci/run.
readme = read(os.path.join(source, "README.md"))
build_command = "bash scripts/setup.sh && bash scripts/build-and-run.sh"
test_command = "bash scripts/setup.sh && bash scripts/test.sh"
readme_lines = [line.strip() for line in readme.splitlines()]
for command in (build_command, test_command):
    if command not in readme_lines:
        problems.append(f"README.md does not give the command '{command}' on a line of its own")
ci_commands = [line.strip() for line in read(os.path.join(source, ".ci", "run")).splitlines()
               if line.strip() and not line.strip().startswith(("#", "set ", "cd "))]
if ci_commands != [test_command]:
    problems.append(f".ci/run runs {ci_commands}, not README's test command '{test_command}'")

for problem in problems:
    print("FAIL " + problem)
if problems:
    sys.exit(1)
print(f"ok   {len(listed)} options in the guide and the manual page; {len(shown)} pictures; "
      f"section links; README's commands and .ci/run")
