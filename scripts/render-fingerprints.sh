#!/usr/bin/env bash
# Fingerprints of what the renderer writes for every recording in a folder, in
# every style and latency mode (and each listen mode once): one line per render,
# "file style latency listen audio-sha256 events-sha256 commanded-sha256". Two
# runs on different code give identical lines exactly when the audio and the
# esses are identical. The events hash covers the CSV's first eight columns (all
# that renderers before the commanded depth wrote, so its value is comparable
# with theirs: compare the first six fields); the last, the commanded depth.
#
#   bash scripts/render-fingerprints.sh [BUILD_DIR] [AUDIO_DIR] > before.txt
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
audio="${2:-$root/../shared/audio}"
render="$build/tools/render/sorvane-render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

renders=()
for style in Smooth Split Surgical; do
    for latency in Precise Live; do
        renders+=("$style $latency Off")
    done
done
for listen in Band Voice Removed; do
    renders+=("Surgical Precise $listen")
done

for file in "$audio"/*.wav; do
    name="$(basename "$file" .wav)"
    for r in "${renders[@]}"; do
        read -r style latency listen <<< "$r"
        "$render" "$file" "$work/out.wav" --events "$work/events.csv" --quiet \
            --set "style=$style" --set "latencyMode=$latency" --set "listen=$listen"
        echo "$name $style $latency $listen $(sha256sum < "$work/out.wav" | cut -c1-16)" \
            "$(cut -d, -f1-8 "$work/events.csv" | sha256sum | cut -c1-16)" \
            "$(cut -d, -f9- "$work/events.csv" | sha256sum | cut -c1-16)"
    done
done
