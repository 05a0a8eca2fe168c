#!/usr/bin/env bash
# Makes every picture the documentation shows, with the project's own tools,
# and writes them to docs/images/. Rerun it whenever the window, the analyser,
# the strip, the inspect card, the report or the controls change; look at every
# picture it wrote before committing them.
#
#   bash scripts/docs-pictures.sh [BUILD_DIR]
#
# Needs: the build (sorvane-render, ess-pictures and, for the window and the
# control bar, window-shots), ImageMagick's convert and python3 for the numbered
# call-outs, Xvfb and matchbox for window-shots (tests/support/with-display.sh),
# Graphviz's dot for the signal flow, and the shared recordings
# (SORVANE_AUDIO_DIR, default ../shared/audio beside the checkout). The
# recordings are read, never copied into the repository.
#
# Pictures (the guide's numbered legends follow the call-outs' numbers):
#   window.png           the plug-in window at 1100 x 680, playing the recording   (window-shots)
#   drawer.png           the same with the drawer open                              (window-shots)
#   presets-menu.png     the PRESETS menu, with two user presets                    (window-shots)
#   shortcut-sheet.png   the keyboard-shortcut sheet over the window                (window-shots)
#   analyser.png         the ess analyser at the deepest cut, with call-outs 1-6    (ess-pictures)
#   strip.png            the ess strip at the end of the recording, call-outs 1-4   (ess-pictures)
#   card.png             the inspect card of the deepest ess, call-outs 1-5         (ess-pictures)
#   report.png           sorvane-render --learn --report on the recording           (sorvane-render)
#   controls.png         the control bar of the window at 1100 x 680                (window-shots)
#   signal-flow.png      the signal flow, from docs/signal-flow.dot                 (Graphviz dot)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-${SORVANE_BUILD_DIR:-$root/build}}" && pwd)"
audio="${SORVANE_AUDIO_DIR:-$root/../shared/audio}"
out="$root/docs/images"
# A public-domain LibriVox reading (David Barnes, John Clare's "An Idle Hour"):
# clear esses that the defaults cut, and a band where LEARN moves it.
voice="$audio/librivox_clare_idlehour_male_en.wav"

render="$build/tools/render/sorvane-render"
pictures="$build/tools/ess-pictures/ess-pictures"
shots="$build/tools/window-shots/window-shots"

fail() { echo "docs-pictures: $*" >&2; exit 1; }
for tool in "$render" "$pictures"; do
    [ -x "$tool" ] || fail "$tool is missing: build first (bash scripts/build.sh)"
done
[ -f "$voice" ] || fail "no recording at $voice (set SORVANE_AUDIO_DIR to the folder of the shared recordings)"
command -v convert > /dev/null || fail "ImageMagick's convert is missing (apt-get install imagemagick)"
command -v python3 > /dev/null || fail "python3 is missing"
command -v dot > /dev/null || fail "Graphviz's dot is missing (apt-get install graphviz)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

echo "== the signal flow (Graphviz dot, from docs/signal-flow.dot)"
dot -Tpng "$root/docs/signal-flow.dot" -o "$out/signal-flow.png" && echo "$out/signal-flow.png"

# annotate KIND IN OUT: numbered call-outs on a picture of the ess analyser,
# strip or card. The places are found in the picture itself (the colours the
# views paint with, the frequency axis), so they follow the picture when the
# recording or the drawing changes; the numbers are the guide's legends.
annotate() {
    python3 - "$@" << 'PY'
import math, subprocess, sys

kind, source, target = sys.argv[1:4]
w, h = (int(v) for v in subprocess.run(["identify", "-format", "%w %h", source],
                                       check=True, capture_output=True, text=True).stdout.split())
raw = subprocess.run(["convert", source, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout

def px(x, y):
    i = (y * w + x) * 3
    return raw[i], raw[i + 1], raw[i + 2]

def near(c, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(c, want))

def brightest(x, y0, y1):
    return max(range(y0, y1), key=lambda y: sum(px(x, y)))

def runs(x, y0, y1, test):
    """Start and end of the longest run of rows in column x passing test."""
    best, start = (0, 0, -1), None
    for y in range(y0, y1 + 1):
        if y < y1 and test(px(x, y)):
            start = y if start is None else start
        elif start is not None:
            best = max(best, (y - start, start, y - 1))
            start = None
    return best

OUTPUT = (230, 251, 255)          # the output spectrum's line (lightHigh)
marks, margin = [], None          # (number, target point, call-out centre); extra canvas

if kind == "analyser":
    pw, ph = w - 34, h - 18
    fx = lambda f: math.log(f / 24.0) / 6.725434 * pw
    xl, xh = round(fx(4500)), round(fx(10000))
    # The ride line: the row in the band painted in the ride line's colour
    # across nearly all of its width (the removed energy's shading has a
    # similar colour, but never across the whole band).
    span = range(xl + 2, xh - 2)
    lit = {y: sum(near(px(x, y), (120, 201, 218), 20) for x in span) for y in range(8, ph - 8)}
    ride = max(lit, key=lambda y: (lit[y] >= 0.9 * len(span), lit[y]))
    # The removed energy: the band column with the tallest shaded run.
    removed = max((runs(x, 0, ph, lambda c: near(c, (64, 101, 111), 10)) + (x,) for x in range(xl + 2, xh - 2)))
    rx, ry = removed[3], (removed[1] + removed[2]) // 2
    x1k = round(fx(1000)); y1k = brightest(x1k, 0, ph)
    x150 = round(fx(150)); y150 = brightest(x150, 0, ph)
    marks = [
        (1, (x150, (y150 + ph) // 2), (x150, ph - 70)),              # input spectrum (filled)
        (2, (x1k, y1k), (x1k - 40, y1k - 60)),                       # output spectrum (line)
        (3, (rx, ry), (xl - 60, ry + 40)),                           # removed energy
        (4, ((xl + xh) // 2, ph - 40), ((xl + xh) // 2, ph - 90)),   # the detection band
        (5, (xh, 12), (xh + 40, 30)),                                # an edge and its handle
        (6, (xh - 20, ride), (xh + 40, ride - 30)),                  # the ride line
    ]
elif kind == "strip":
    base = h - 6                                                     # bars stand on this line
    bar = lambda x: near(px(x, base - 1), (55, 92, 101), 30)
    bars, x = [], 0
    while x < w:
        if bar(x):
            start = x
            while x < w and bar(x):
                x += 1
            top = next(y for y in range(3, base) if near(px((start + x) // 2, y), (55, 92, 101), 30)
                       or sum(px((start + x) // 2, y)) > 300)
            bars.append((start, x - 1, top))
        x += 1
    tallest = min(bars, key=lambda b: (b[2], -(b[1] - b[0])))        # reached the Range cap
    short = max(bars, key=lambda b: (b[2], b[1] - b[0]))             # found, hardly cut
    middle = [b for b in bars if tallest[2] + 6 < b[2] < short[2] - 6]
    mid = middle[0] if middle else short
    cx = lambda b: (b[0] + b[1]) // 2
    margin = ("south", 46)
    # Each pointer touches its bar from below, so it hides nothing of it.
    marks = [
        (1, (46, 7), (46, h + 22)),                                  # the label: time runs right to left
        (2, (cx(tallest), base + 2), (cx(tallest), h + 22)),         # full height: cut as deep as Range
        (3, (cx(mid), base + 2), (cx(mid), h + 22)),                 # part of Range
        (4, (cx(short), base + 2), (cx(short), h + 22)),             # found, barely cut
    ]
elif kind == "card":
    # The card's own layout: header and figures lines at the top, the spectrum panel below.
    px0, py0, pw, ph = 12, 60, w - 24, h - 72
    dash = max(range(px0, px0 + pw), key=lambda x: sum(near(px(x, y), (50, 84, 91), 8) for y in range(py0, py0 + ph)))
    removed = max((runs(x, py0, py0 + ph, lambda c: near(c, (45, 74, 82), 8)) + (x,) for x in range(px0, px0 + pw)))
    rx, ry = removed[3], (removed[1] + removed[2]) // 2
    xo = px0 + pw // 5; yo = brightest(xo, py0, py0 + ph)
    # The two text lines end where their last lit pixel is.
    text_end = lambda y0, y1: max(x for x in range(12, w - 12) for y in range(y0, y1) if sum(px(x, y)) > 200)
    margin = ("east", 52)
    marks = [
        (1, (text_end(4, 18) + 6, 11), (w + 26, 14)),                # header: time, LINKED MODEL
        (2, (text_end(20, 44) + 6, 31), (w + 26, 42)),               # figures: depth, confidence, centroid
        (3, (xo, yo), (xo + 20, py0 + 18)),                          # the ess's spectrum
        (4, (rx, ry), (w + 26, ry)),                                 # removed by the cut
        (5, (dash, py0 + 8), (w + 26, py0 + 6)),                     # the centroid
    ]
else:
    sys.exit("unknown picture kind " + kind)

amber, ink = "#FFB347", "#0B0E12"
args = ["convert", source]
if margin:
    args += ["-background", "#07090C", "-gravity", margin[0], "-splice",
             f"{margin[1]}x0" if margin[0] == "east" else f"0x{margin[1]}", "+gravity"]
for number, (tx, ty), (cx, cy) in marks:
    args += ["-stroke", amber, "-strokewidth", "1.5", "-fill", "none", "-draw", f"line {cx},{cy} {tx},{ty}",
             "-stroke", "none", "-fill", amber, "-draw", f"circle {tx},{ty} {tx + 2.5},{ty}"]
for number, _, (cx, cy) in marks:
    args += ["-stroke", ink, "-strokewidth", "1.5", "-fill", amber, "-draw", f"circle {cx},{cy} {cx + 10},{cy}",
             "-stroke", "none", "-fill", ink, "-font", "DejaVu-Sans-Bold", "-pointsize", "13",
             "-draw", f"text {cx - 4},{cy + 5} '{number}'"]
args += ["-strip", target]
subprocess.run(args, check=True)
print(target)
PY
}

echo "== the ess analyser, strip and inspect card (ess-pictures)"
"$pictures" "$voice" "$work/ess" > "$work/ess.log"
annotate analyser "$work/ess/analyzer.png" "$out/analyser.png"
annotate strip "$work/ess/strip.png" "$out/strip.png"
annotate card "$work/ess/card.png" "$out/card.png"

echo "== a render's report (sorvane-render --learn --report)"
( cd "$work" && "$render" "$voice" deessed.wav --learn --report report.png --quiet )
cp "$work/report.png" "$out/report.png" && echo "$out/report.png"

if [ -x "$shots" ]; then
    echo "== the window (window-shots on a virtual display)"
    SORVANE_DISPLAY_SCREEN=1920x1200x24 bash "$root/tests/support/with-display.sh" \
        "$shots" "$work/window" --audio "$voice" > "$work/window.log" 2>&1 \
        || { cat "$work/window.log"; fail "window-shots failed"; }
    for pair in window-1100x680:window controls:controls drawer-open:drawer presets-menu:presets-menu shortcut-sheet:shortcut-sheet; do
        cp "$work/window/${pair%%:*}.png" "$out/${pair#*:}.png" && echo "$out/${pair#*:}.png"
    done
else
    echo "== no window-shots in $build: the window pictures are left as they are"
fi

# Small enough to keep in the repository (the documentation check allows 400 KB).
for picture in "$out"/*.png; do
    size=$(stat -c %s "$picture")
    [ "$size" -le 409600 ] || fail "$picture is $size bytes, over 400 KB"
done
echo "done: look at every picture in $out before committing"
