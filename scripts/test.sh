#!/usr/bin/env bash
# The whole test suite: checks the formatting, builds everything, runs every
# CTest suite (unit tests, the built VST3 and LV2 loaded through JUCE's
# hosting, the toolkit gallery), the telemetry tests under ThreadSanitizer,
# and the command-line checks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
jobs="${SORVANE_JOBS:-$(nproc)}"

echo "== formatting (clang-format 14)"
bash "$root/scripts/check-format.sh"

echo "== build"
bash "$root/scripts/build.sh"

echo "== unit, host and gallery tests"
ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$jobs"

echo "== engine under ThreadSanitizer"
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_ENGINE_ONLY=ON \
      -DSORVANE_BUILD_PLUGIN=OFF -DSORVANE_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > /dev/null
cmake --build "$tsan" --parallel "$jobs" --target engine_tests
TSAN_OPTIONS="halt_on_error=1" "$tsan/tests/engine/engine_tests" --gtest_filter='EventTelemetry.*:AudioHistory.*'

echo "== command line"
bash "$root/tests/cli/run.sh" "$build"

echo "== all tests passed"
