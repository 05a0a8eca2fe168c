#!/usr/bin/env bash
# How the de-esser treats a steady noise floor: a recording played twice with
# a pause between, a noise mixed under it, rendered at the defaults. Prints one
# row per case: the esses published, the longest (with the depth the detector
# wished for it and the depth the ride commanded), and the detection band's
# level (4.5-10 kHz) over the middle of the pause, output against input, in
# each of the three styles (Precise) and in Live Split.
#
#   bash scripts/measure-hiss.sh [BUILD_DIR] [RECORDING.wav] [CASES...]
#
# A case is KIND:LEVEL:PAUSE, KIND white, pink or none, LEVEL the noise's RMS
# in dBFS (for pink: dB under the voice's RMS, written as a negative number),
# PAUSE seconds; "alone:LEVEL:SECONDS" is the noise alone. Without cases: no
# hiss, white -65 and -55 dBFS with a 4 s pause, and white -70 dBFS alone for
# 10 s. The noise is made by sox with a fixed seed, so a run repeats exactly.
# Needs sox and the built sorvane-render; the recordings stay where they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
recording="${2:-$root/../shared/audio/librivox_clare_idlehour_male_en.wav}"
shift $(( $# > 2 ? 2 : $# ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=("none:0:4" "white:-65:4" "white:-55:4" "alone:-70:10")
render="$build/tools/render/sorvane-render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=$(soxi -r "$recording")
sox "$recording" -c 1 -b 24 "$work/voice1.wav"
voiceSeconds=$(soxi -D "$work/voice1.wav")

rmsDb() { sox "$1" -n stats 2>&1 | awk '/RMS lev dB/ { print $4 }'; }
# The band's RMS in dB between two times.
bandDb() { sox "$1" -n trim "$2" "$3" sinc 4500-10000 stats 2>&1 | awk '/RMS lev dB/ { print $4 }'; }

# noise KIND SECONDS TARGET_DB OUT: noise of the given RMS, fixed seed.
noise() {
    local kind=$1 seconds=$2 target=$3 out=$4
    sox -R -n -r "$rate" -c 1 -b 24 "$work/raw.wav" synth "$seconds" "${kind}noise" vol 0.5
    local level
    level=$(rmsDb "$work/raw.wav")
    sox "$work/raw.wav" "$out" vol "$(echo "$target - $level" | bc -l)" dB
}

printf "%-18s %7s %9s %9s %9s   %s\n" "case" "esses" "longest" "wished" "commanded" \
    "band in the pause, out - in: Surgical / Split / Smooth / Live Split (dB)"
for c in "${cases[@]}"; do
    IFS=: read -r kind level pause <<< "$c"
    if [ "$kind" = alone ]; then
        noise white "$pause" "$level" "$work/mix.wav"
        pauseStart=0
        pauseLength=$pause
    else
        sox -n -r "$rate" -c 1 -b 24 "$work/gap.wav" trim 0 "$pause"
        sox "$work/voice1.wav" "$work/gap.wav" "$work/voice1.wav" "$work/voice.wav"
        total=$(soxi -D "$work/voice.wav")
        pauseStart=$voiceSeconds
        pauseLength=$pause
        if [ "$kind" = none ]; then
            cp "$work/voice.wav" "$work/mix.wav"
        else
            target=$level
            [ "$kind" = pink ] && target=$(echo "$(rmsDb "$work/voice1.wav") + $level" | bc -l)
            noise "$kind" "$total" "$target" "$work/noise.wav"
            sox -m -v 1 "$work/voice.wav" -v 1 "$work/noise.wav" -b 24 "$work/mix.wav"
        fi
    fi
    # The middle of the pause: 3 s, or the middle half of a shorter one.
    measure=$(echo "if ($pauseLength >= 5) 3 else $pauseLength / 2" | bc -l)
    from=$(echo "$pauseStart + ($pauseLength - $measure) / 2" | bc -l)

    levels=""
    for setting in "Surgical Precise" "Split Precise" "Smooth Precise" "Split Live"; do
        read -r style latency <<< "$setting"
        "$render" "$work/mix.wav" "$work/out.wav" --quiet --events "$work/events-$style-$latency.csv" \
            --set "style=$style" --set "latencyMode=$latency"
        if [ "$kind" = none ]; then
            levels+=" -"
        else
            d=$(echo "$(bandDb "$work/out.wav" "$from" "$measure") - $(bandDb "$work/mix.wav" "$from" "$measure")" | bc -l)
            levels+=" $(printf "%+.2f" "$d")"
        fi
    done
    # Esses, the longest, and its two depths (the commanded one when the renderer writes it).
    read -r count longest wished commanded < <(awk -F, '
        NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
        { n++; d = $col["end_s"] - $col["start_s"]
          if (d >= best) { best = d; w = $col["peak_depth_db"]; c = ("commanded_depth_db" in col) ? $col["commanded_depth_db"] : "n/a" } }
        END { if (n == 0) print 0, "-", "-", "-"; else printf "%d %.2f %s %s\n", n, best, w, c }' \
        "$work/events-Surgical-Precise.csv")
    printf "%-18s %7s %9s %9s %9s   %s\n" "$c" "$count" "$longest" "$wished" "$commanded" "$(echo $levels | sed 's/ / \/ /g')"
done
