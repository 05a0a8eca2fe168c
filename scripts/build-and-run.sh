#!/usr/bin/env bash
# The main job on a fresh machine: build everything, make an example vocal
# phrase, and de-ess it with the offline renderer, listing every ess found.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
out="$root/out"

bash "$root/scripts/build.sh"
mkdir -p "$out"

"$build/tools/example/sorvane-example" "$out/example.wav"
"$build/tools/render/sorvane-render" "$out/example.wav" "$out/example-deessed.wav" --events "$out/example-esses.csv"

echo
echo "Esses found (start and end in seconds, peak reduction in dB):"
awk -F, '{ printf "%-9s %-9s %-9s %-16s %-14s %-17s %-19s %s\n", $1, $2, $3, $4, $5, $6, $7, $8 }' "$out/example-esses.csv"
echo
echo "In:  $out/example.wav"
echo "Out: $out/example-deessed.wav"
echo "Plug-ins: $build/wrapper/Sorvane_artefacts/Release/{VST3,LV2,Standalone}"
echo "Install them into your hosts' folders with: bash scripts/install.sh (README.md, docs/guide.md)"
