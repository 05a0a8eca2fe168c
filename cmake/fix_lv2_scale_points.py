#!/usr/bin/env python3
"""Rewrites the scale points of a JUCE-generated LV2 description so their
values lie in the parameter's own range.

JUCE 7.0.5 writes each parameter's lv2:minimum, lv2:maximum and lv2:default
in plain units but its lv2:scalePoint values normalised to 0..1, so a host
that picks "Split" (index 1 of 0..2) from a generic UI sends 0.5 and the
plug-in hears a different item. Each rdf:value v of a parameter block becomes
minimum + v * (maximum - minimum). Running it twice changes nothing more:
a block whose scale points already span its range is left alone.
"""
import re
import sys


def fix_block(block: str) -> str:
    low = re.search(r"lv2:minimum\s+(-?[0-9.eE+-]+)", block)
    high = re.search(r"lv2:maximum\s+(-?[0-9.eE+-]+)", block)
    values = re.findall(r"rdf:value\s+(-?[0-9.eE+-]+)", block)
    if not (low and high and values):
        return block
    lo, hi = float(low.group(1)), float(high.group(1))
    points = [float(v) for v in values]
    if max(points) > 1.0 or (lo == 0.0 and hi == 1.0):
        return block  # already in plain units

    def plain(match):
        v = float(match.group(1))
        value = lo + v * (hi - lo)
        text = repr(round(value, 6)).rstrip("0").rstrip(".") if value != int(value) else str(int(value))
        return "rdf:value " + text

    return re.sub(r"rdf:value\s+(-?[0-9.eE+-]+)", plain, block)


def main(path: str) -> None:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Parameter blocks are separated by blank lines.
    blocks = text.split("\n\n")
    fixed = "\n\n".join(fix_block(b) if "a lv2:Parameter" in b else b for b in blocks)
    if fixed != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fixed)


if __name__ == "__main__":
    main(sys.argv[1])
