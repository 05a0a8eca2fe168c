#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the tools and the
# benchmarks need on a fresh Debian 12 machine. Runs as root (or through sudo).
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
    libfreetype-dev libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
    # tests and benchmarks; clang and its sanitizer runtime for scripts/fuzz.sh;
    # clang-format 14, the one the formatting check holds the code to
    libgtest-dev libgmock-dev libbenchmark-dev clang-format-14
    clang libclang-rt-14-dev
    # audio tools, LV2 inspection, a peer de-esser for side-by-side checks,
    # and python3 for the build's LV2 description step
    sox bc lilv-utils calf-plugins
    # a JACK server (dummy backend) and its tools for the Standalone's JACK check
    jackd2
    python3
    # a comma-decimal locale (generated below) for the test that typed values
    # read the same whatever locale the host runs in
    locales
    # a virtual display with a window manager for tests that open real windows
    # (tests/support/with-display.sh); xdotool for a real pointer and focus in
    # the window checks; xvfb-run (with xauth), xwininfo and ImageMagick's
    # import for window-shots and the Standalone check
    xvfb xauth matchbox-window-manager x11-utils xdotool imagemagick
    # the renderer's manual page: groff checks it (tests/docs), man shows it
    groff-base man-db
    # Graphviz's dot draws the guide's signal-flow picture (scripts/docs-pictures.sh)
    graphviz
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages already installed"
else
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One locale, compiled from the locales package's sources (about a second).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "setup: generating the de_DE.UTF-8 locale"
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
