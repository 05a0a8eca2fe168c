#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build tree: build-fuzz) and runs each
# one for a bounded time, starting from its checked-in seed corpus.
#
#   scripts/fuzz.sh [seconds-per-fuzzer] [extra libFuzzer flags...]
#
# Seconds default to 60. Each fuzzer <name>_fuzzer reads its seeds from
# tests/fuzz/corpus/<name>/ and its dictionary from tests/fuzz/<name>.dict when
# present; new inputs go to build-fuzz/fuzz-corpus/<name>/ (the checked-in seeds
# are never modified) and crashing inputs to build-fuzz/fuzz-artifacts/<name>/.
# Exits non-zero when any fuzzer finds a crash, a hang, a leak or a sanitizer report.
set -euo pipefail

seconds="${1:-60}"
shift || true
case "$seconds" in
    ''|*[!0-9]*) echo "fuzz.sh: seconds must be a whole number, got '$seconds'" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

# Every fuzzer this script runs; add new ones here and in tests/fuzz/CMakeLists.txt.
fuzzers=(
    preset_text_fuzzer
    state_fuzzer
)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DSORVANE_FUZZ=ON -DSORVANE_BUILD_PLUGIN=OFF -DSORVANE_BUILD_BENCH=OFF -DSORVANE_BUILD_TESTS=ON >/dev/null
ninja -C "$build" -j2 "${fuzzers[@]}"

status=0
for fuzzer in "${fuzzers[@]}"; do
    name="${fuzzer%_fuzzer}"
    seeds="$root/tests/fuzz/corpus/$name"
    corpus="$build/fuzz-corpus/$name"
    artifacts="$build/fuzz-artifacts/$name"
    mkdir -p "$corpus" "$artifacts"

    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$artifacts/")
    [ -f "$root/tests/fuzz/$name.dict" ] && args+=(-dict="$root/tests/fuzz/$name.dict")
    seedArgs=()
    [ -d "$seeds" ] && seedArgs+=("$seeds")

    echo "== $fuzzer: ${seconds}s"
    if "$build/tests/fuzz/$fuzzer" "${args[@]}" "$@" "$corpus" "${seedArgs[@]}"; then
        echo "== $fuzzer: no findings ($(ls "$corpus" | wc -l) inputs in its corpus)"
    else
        echo "== $fuzzer: FOUND A PROBLEM; inputs in $artifacts" >&2
        status=1
    fi
done

exit "$status"
