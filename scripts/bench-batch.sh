#!/usr/bin/env bash
# Batch throughput of sorvane-render: the shared recordings cycled to 20 files
# (each REPEAT times its length), rendered into a folder with --jobs 1 and
# --jobs 2, alternating, ROUNDS times. Prints audio seconds rendered per wall
# second for every run, the median and best of each job count, and the ratio
# of jobs 2 to jobs 1 (the goal on a 2-core machine: 1.8 or more). The load
# average before and after is printed too: on a shared machine, measure when
# it is low and repeat.
#
#   scripts/bench-batch.sh [ROUNDS] [REPEAT]     (defaults 5 and 1)
#
# Recordings: SORVANE_AUDIO_DIR (default ../shared/audio); without them, the
# example phrase.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
rounds="${1:-5}"
repeat="${2:-1}"
render="$build/tools/render/sorvane-render"
audio="${SORVANE_AUDIO_DIR:-$root/../shared/audio}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/src"

if ls "$audio"/*.wav > /dev/null 2>&1; then
    sources=("$audio"/*.wav)
    origin="recordings in $audio"
else
    "$build/tools/example/sorvane-example" "$work/src/example.wav"
    sources=("$work/src/example.wav")
    origin="the example phrase"
fi
for i in $(seq 0 19); do
    src="${sources[$((i % ${#sources[@]}))]}"
    name="$(printf '%02d' "$i")-$(basename "$src")"
    if [ "$repeat" -gt 1 ]; then
        sox "$src" "$work/in/$name" repeat $((repeat - 1))
    else
        cp "$src" "$work/in/$name"
    fi
done
total=$(for f in "$work"/in/*.wav; do soxi -D "$f"; done | awk '{ s += $1 } END { printf "%.1f", s }')
echo "20 files, $total s of audio, from $origin; $rounds alternating rounds; $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A runs
run() {  # run JOBS -> audio seconds per wall second
    rm -rf "$work/out"
    "$render" "$work/in" --out-dir "$work/out" --jobs "$1" --quiet --report-time \
        | sed -n 's/^audio_seconds=\([0-9.]*\) wall_seconds=\([0-9.]*\).*/\1 \2/p' | awk '{ printf "%.1f", $1 / $2 }'
}
run 1 > /dev/null  # warm the file cache
for r in $(seq 1 "$rounds"); do
    for jobs in 1 2; do
        speed=$(run "$jobs")
        runs[$jobs]+="$speed "
        echo "round $r, --jobs $jobs: $speed s of audio per second"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

stats() {  # stats "values..." -> median best
    tr ' ' '\n' <<< "$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f", m, v[NR] }'
}
read -r median1 best1 <<< "$(stats "${runs[1]}")"
read -r median2 best2 <<< "$(stats "${runs[2]}")"
echo "--jobs 1: median $median1, best $best1 s of audio per second"
echo "--jobs 2: median $median2, best $best2 s of audio per second"
awk -v m1="$median1" -v m2="$median2" -v b1="$best1" -v b2="$best2" \
    'BEGIN { printf "jobs 2 / jobs 1: %.2fx (medians), %.2fx (bests); goal 1.8x\n", m2 / m1, b2 / b1 }'
