#!/usr/bin/env bash
# The error of sorvane-render's 16-bit output against its exact (float) result
# on one recording: the same audio as a float file gives the exact result, and
# the 16-bit output is compared with it where the de-esser changed a sample.
# Prints, for the truncating writer the renderer once used (computed from the
# exact result), for --dither none and for the default TPDF dither: how many
# samples land one step below the nearest value, and the mean and variance of
# the error in steps (TPDF: expected mean 0, variance 1/4).
#
#   scripts/measure-16bit-error.sh [FILE.wav]   (default: vctk_p360_001_male_en.wav
#                                                of SORVANE_AUDIO_DIR, ../shared/audio)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
render="$build/tools/render/sorvane-render"
input="${1:-${SORVANE_AUDIO_DIR:-$root/../shared/audio}/vctk_p360_001_male_en.wav}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox "$input" -b 16 -c 1 "$work/in16.wav"
sox "$work/in16.wav" -e floating-point -b 32 "$work/in32.wav"
"$render" "$work/in32.wav" "$work/exact.wav" --quiet
"$render" "$work/in16.wav" "$work/tpdf.wav" --quiet
"$render" "$work/in16.wav" "$work/none.wav" --quiet --dither none
sox "$work/in32.wav" -t f32 "$work/in.f32"
sox "$work/exact.wav" -t f32 "$work/exact.f32"
sox "$work/tpdf.wav" -t s16 "$work/tpdf.s16"
sox "$work/none.wav" -t s16 "$work/none.s16"

echo "$(basename "$input"), mono 16-bit, default settings"
/usr/bin/env python3 - "$work" <<'EOF'
import array, math, sys
work = sys.argv[1]
def load(name, kind):
    a = array.array(kind)
    with open(f"{work}/{name}", "rb") as f:
        a.frombytes(f.read())
    return a
x, exact = load("in.f32", "f"), load("exact.f32", "f")
n = len(exact)
changed = [i for i in range(n) if exact[i] != x[i]]
print(f"{len(changed)} of {n} samples changed by the de-esser")
truncated = [math.floor(round(v * 2147483647) / 65536) for v in exact]  # the framework's writer: round to 32 bits, keep the top 16
for label, out in (("truncating writer (before)", truncated), ("--dither none", load("none.s16", "h")),
                   ("TPDF dither (default)", load("tpdf.s16", "h"))):
    below = sum(1 for i in range(n) if out[i] == math.floor(exact[i] * 32768 + 0.5) - 1)
    errors = [out[i] - exact[i] * 32768 for i in changed]
    mean = sum(errors) / len(errors)
    variance = sum((e - mean) ** 2 for e in errors) / len(errors)
    print(f"{label:28s} {100 * below / n:5.1f} % of all samples one step below the nearest; "
          f"where changed: mean error {mean:+.3f} step, variance {variance:.3f} step^2")
EOF
