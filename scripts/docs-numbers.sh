#!/usr/bin/env bash
# The measured numbers the user's guide quotes, as Markdown tables: how far
# sorvane-render turns the esses of each shared recording down at the default
# settings, after --learn, and after the changes the guide suggests for
# cutting more. Run it after a change to the detector, the ride or LEARN and
# paste its tables into docs/guide.md.
#
#   bash scripts/docs-numbers.sh [BUILD_DIR]
#
# Reads the recordings from SORVANE_AUDIO_DIR (default ../shared/audio beside
# the checkout); they are never copied into the repository. "Turned down" counts the
# esses turned down by 0.05 dB or more, as the renderer's --report does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${SORVANE_BUILD_DIR:-$root/build}}"
render="$build/tools/render/sorvane-render"
audio="${SORVANE_AUDIO_DIR:-$root/../shared/audio}"

[ -x "$render" ] || { echo "docs-numbers: no $render: build first" >&2; exit 1; }
[ -d "$audio" ] || { echo "docs-numbers: no recordings in $audio (set SORVANE_AUDIO_DIR)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Recordings in the order the guide lists them: speech, then singing, then the
# full mix and the control without esses.
recordings=(
    vctk_p360_001_male_en tsp_CA01_01_child_en freesound_136777_xmas_male_en
    librivox_clare_idlehour_male_en thorsten_rec01_male_de smstools_speech-male_male
    smstools_speech-female_female ljspeech_LJ001-0001_female_en ljspeech_LJ001-0006_female_en
    vocadito_1_singing_tl fishin_excerpt_singing_female_en smstools_singing-female_female_control
)

# stats EVENTS.csv -> "found cut average deepest"
stats() {
    awk -F, 'NR > 1 { n++; if ($5 >= 0.05) { c++; s += $5; if ($5 > m) m = $5 } }
             END { printf "%d %d %.1f %.1f\n", n, c, (c ? s / c : 0), m }' "$1"
}

# cell FOUND CUT AVERAGE DEEPEST -> "3 of 7: 4.9 / 6.0 dB" (or "none of 7")
cell() {
    if [ "$2" -eq 0 ]; then echo "none of $1"; else echo "$2 of $1: $3 / $4 dB"; fi
}

# run NAME KEY OPTIONS... -> writes $work/NAME.KEY.{csv,log}
run() {
    local name="$1" key="$2"; shift 2
    "$render" "$audio/$name.wav" "$work/out.wav" --events "$work/$name.$key.csv" "$@" \
        > "$work/$name.$key.log" 2>&1 || true
}

echo "Esses turned down at the defaults and after --learn (turned down of found: average / deepest depth):"
echo
echo "| Recording | Defaults | After \`--learn\` | What \`--learn\` chose |"
echo "|---|---|---|---|"
declare -A total
for name in "${recordings[@]}"; do
    [ -f "$audio/$name.wav" ] || continue
    run "$name" defaults
    run "$name" learn --learn-optional
    run "$name" amount150 --set amount=150
    run "$name" learn150 --learn-optional --set amount=150
    run "$name" learn150range9 --learn-optional --set amount=150 --set range=9
    run "$name" offset-6 --set thresholdOffset=-6
    run "$name" sense80 --set sensitivity=80
    read -r f c a d < <(stats "$work/$name.defaults.csv")
    read -r lf lc la ld < <(stats "$work/$name.learn.csv")
    chose="$(sed -nE 's/^learned: bandLo=([0-9]+) Hz, bandHi=([0-9]+) Hz, amount=([0-9.]+) %, refCalDb=(-?[0-9.]+) dB.*/\1 \2 \3 \4/p' \
                 "$work/$name.learn.log" | awk '{ printf "%d-%d Hz, Amount %g %%, calibration %.1f dB", $1, $2, $3, $4 }')"
    [ -n "$chose" ] || chose="too little ess material: nothing learned"
    echo "| $name | $(cell "$f" "$c" "$a" "$d") | $(cell "$lf" "$lc" "$la" "$ld") | $chose |"
done

echo
echo "All speech and singing recordings together (not the full mix or the control):"
echo
echo "| Settings | Esses found | Turned down | Average depth | Deepest |"
echo "|---|---|---|---|---|"
for key in defaults learn amount150 offset-6 sense80 learn150 learn150range9; do
    case "$key" in
        defaults) label="defaults" ;;
        learn) label="\`--learn\`" ;;
        amount150) label="Amount 150 %" ;;
        offset-6) label="Threshold Offset -6 dB" ;;
        sense80) label="Sensitivity 80 %" ;;
        learn150) label="\`--learn\`, then Amount 150 %" ;;
        learn150range9) label="\`--learn\`, then Amount 150 % and Range 9 dB" ;;
    esac
    files=()
    for name in "${recordings[@]}"; do
        case "$name" in fishin_*|*_control) continue ;; esac
        [ -f "$work/$name.$key.csv" ] && files+=("$work/$name.$key.csv")
    done
    awk -F, -v label="$label" 'FNR > 1 { n++; if ($5 >= 0.05) { c++; s += $5; if ($5 > m) m = $5 } }
        END { printf "| %s | %d | %d | %.1f dB | %.1f dB |\n", label, n, c, (c ? s / c : 0), m }' "${files[@]}"
done

echo
echo "A band-limited recording (ljspeech_LJ001-0001, nothing above about 11 kHz) with the upper band edge moved:"
echo
echo "| Band High | Esses found | Turned down |"
echo "|---|---|---|"
for hi in 10000 11000 11500 12000 14000; do
    run ljspeech_LJ001-0001_female_en "hi$hi" --set "bandHi=$hi"
    read -r f c a d < <(stats "$work/ljspeech_LJ001-0001_female_en.hi$hi.csv")
    echo "| $hi Hz | $f | $c |"
done
