#!/usr/bin/env bash
# Times our built LV2 against Calf Deesser's LV2 in the same host (the
# renderer's --plugin mode, block size 512) on the same 60 s stereo file,
# alternating runs, in each of our four render paths. Prints the median
# and fastest processing time of each, their ratios to Calf's, and the
# median of the paired ratios: each of our runs against a Calf run made just
# before it, so a change in the machine's load between rounds cancels (on a
# shared, noisy machine that is the steadiest figure).
#
#   scripts/bench-vs-peer.sh [ROUNDS]          (default 5 rounds)
#
# The 60 s file is made from the shared recordings when they are present
# (SORVANE_AUDIO_DIR, default ../shared/audio), otherwise from the example phrase.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
rounds="${1:-5}"
render="$build/tools/render/sorvane-render"
lv2dir="$build/wrapper/Sorvane_artefacts/Release/LV2"
ours="LV2:https://talvor.audio/plugins/sorvane-de-esser"
calf="LV2:http://calf.sourceforge.net/plugins/Deesser"
audio="${SORVANE_AUDIO_DIR:-$root/../shared/audio}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

if ls "$audio"/*.wav > /dev/null 2>&1; then
    i=0
    for f in "$audio"/*.wav; do
        sox "$f" -r 48000 -c 2 -b 24 "$work/part$((i++)).wav" remix 1 1
    done
    sox "$work"/part*.wav "$work/all.wav"
    source="recordings in $audio"
else
    "$build/tools/example/sorvane-example" "$work/all.wav"
    source="the example phrase"
fi
sox "$work/all.wav" "$work/loop.wav" repeat 20
sox "$work/loop.wav" -r 48000 -c 2 "$work/bench.wav" trim 0 60
echo "60 s stereo 48 kHz from $source; block 512; $rounds alternating rounds"

declare -A times
configs=("calf" "Precise Surgical" "Precise Smooth" "Live Split" "Live Smooth")
run() {  # run NAME -> process seconds
    case "$1" in
        calf) "$render" "$work/bench.wav" "$work/out.wav" --quiet --report-time --block 512 --plugin "$calf" ;;
        *) set -- $1
           "$render" "$work/bench.wav" "$work/out.wav" --quiet --report-time --block 512 --plugin "$ours" \
               --lv2-path "$lv2dir" --set "latencyMode=$1" --set "style=$2" ;;
    esac | sed -n 's/^process_seconds=\([0-9.]*\).*/\1/p'
}

# Each of our paths runs right after a Calf run of its own, its pair.
for ((r = 0; r < rounds; ++r)); do
    for c in "${configs[@]:1}"; do
        t=$(run calf)
        times[calf]+="$t "
        times["calf:$c"]+="$t "
        times["$c"]+="$(run "$c") "
    done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
fastest() { tr ' ' '\n' | grep -v '^$' | sort -g | head -1; }
calfMedian=$(echo "${times[calf]}" | median)
calfFastest=$(echo "${times[calf]}" | fastest)
# Per round: this run's time over its paired Calf run's.
paired() {  # paired NAME -> the ratios, one per round
    [ "$1" = calf ] && { echo 1; return; }
    local ours=(${times[$1]}) theirs=(${times["calf:$1"]}) i
    for ((i = 0; i < ${#ours[@]}; ++i)); do echo "${ours[$i]} / ${theirs[$i]}" | bc -l; done
}
printf "%-18s %10s %10s %12s %14s %15s %13s\n" "plug-in" "median s" "fastest s" "x real time" "x Calf median" "x Calf fastest" "x Calf paired"
for c in "${configs[@]}"; do
    m=$(echo "${times[$c]}" | median)
    f=$(echo "${times[$c]}" | fastest)
    p=$(paired "$c" | median)
    printf "%-18s %10.4f %10.4f %12.0f %14.2f %15.2f %13.2f\n" "$c" "$m" "$f" "$(echo "60 / $m" | bc -l)" \
        "$(echo "$m / $calfMedian" | bc -l)" "$(echo "$f / $calfFastest" | bc -l)" "$p"
done
