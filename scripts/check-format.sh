#!/usr/bin/env bash
# Fails on any C++ file of ours that clang-format would change (Debian's
# clang-format 14, which setup.sh installs: another version formats some
# constructs differently). Tables aligned by hand sit between
# "clang-format off" and "clang-format on".
#
#   bash scripts/check-format.sh          checks every tracked .h and .cpp (part of scripts/test.sh)
#   bash scripts/check-format.sh --fix    formats them in place
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tool=clang-format-14
if ! command -v "$tool" > /dev/null; then
    echo "check-format: $tool is missing (bash scripts/setup.sh installs it)" >&2
    exit 2
fi

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.h' '*.cpp')
else
    # Not a git checkout (an unpacked archive): every C++ file outside the build folders.
    mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort)
fi
if [ "${1:-}" = "--fix" ]; then
    "$tool" -i --style=file "${files[@]}"
    echo "check-format: formatted ${#files[@]} files"
    exit 0
fi

if ! "$tool" --dry-run -Werror --style=file "${files[@]}" 2> "${TMPDIR:-/tmp}/check-format.$$"; then
    grep -E '^[^ ].*: (error|warning):' "${TMPDIR:-/tmp}/check-format.$$" | sed -E 's/:[0-9]+:[0-9]+: (error|warning): .*//' | sort -u \
        | sed 's/^/check-format: not formatted: /'
    rm -f "${TMPDIR:-/tmp}/check-format.$$"
    echo "check-format: run 'bash scripts/check-format.sh --fix' and commit the result" >&2
    exit 1
fi
rm -f "${TMPDIR:-/tmp}/check-format.$$"
echo "check-format: ${#files[@]} files formatted"
