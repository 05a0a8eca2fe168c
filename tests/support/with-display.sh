#!/usr/bin/env bash
# Runs a command on a private virtual X display with a window manager.
#
# JUCE's desktop windows (dialogs, menus) need an X server on Linux, and under
# a bare Xvfb the first window dies with BadAtom: JUCE looks up the window
# manager's atoms once when it connects, so the manager must be up (and have
# published _NET_SUPPORTED) before the command starts. Xvfb picks a free
# display number itself, so parallel runs never meet.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi

for tool in Xvfb matchbox-window-manager xprop; do
    if ! command -v "$tool" > /dev/null; then
        echo "with-display: $tool is missing (bash scripts/setup.sh installs it)" >&2
        exit 2
    fi
done

work="$(mktemp -d)"
xvfb=""
wm=""
cleanup()
{
    [ -n "$wm" ] && kill "$wm" 2> /dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number and a newline once it takes connections;
# -noreset keeps the window manager's atoms should every client leave.
# SORVANE_DISPLAY_SCREEN sets another screen (window-shots wants room for
# its largest window and the menus around it).
Xvfb -displayfd 3 -screen 0 "${SORVANE_DISPLAY_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
# (The file appears once the background Xvfb has started; until then, 0 lines.)
lines() { if [ -f "$work/display" ]; then wc -l < "$work/display"; else echo 0; fi; }
for _ in $(seq 1 600); do
    [ "$(lines)" -ge 1 ] && break
    sleep 0.05
done
if [ "$(lines)" -lt 1 ]; then
    echo "with-display: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 2
fi
export DISPLAY=":$(head -n 1 "$work/display")"

matchbox-window-manager -use_titlebar no > "$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 1 600); do
    xprop -root _NET_SUPPORTED 2> /dev/null | grep -q _NET_WM_PID && break
    sleep 0.05
done
if ! xprop -root _NET_SUPPORTED 2> /dev/null | grep -q _NET_WM_PID; then
    echo "with-display: the window manager did not start" >&2
    cat "$work/wm.log" >&2
    exit 2
fi

# Tests that need the display fail rather than skip when it was promised.
export SORVANE_REQUIRE_DISPLAY=1
status=0
"$@" || status=$?
exit "$status"
