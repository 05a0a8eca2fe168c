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

# Each wait below is for the server or the window manager to say it is
# ready, however long a loaded machine takes; it gives up only when the
# program has died, or after a bound (120 s) that only a program that hangs
# reaches.
bound=120
# wait_until WHAT LOG PID COMMAND...: runs COMMAND until it succeeds. Should
# the program PID die first, or the bound pass, prints WHAT and LOG and exits.
wait_until()
{
    local what="$1" log="$2" pid="$3"
    shift 3
    local started=$SECONDS
    until "$@"; do
        if ! kill -0 "$pid" 2> /dev/null || [ $((SECONDS - started)) -ge "$bound" ]; then
            "$@" && return 0
            echo "with-display: $what" >&2
            cat "$log" >&2
            exit 2
        fi
        sleep 0.05
    done
}

# Xvfb writes the display number and a newline once it takes connections;
# -noreset keeps the window manager's atoms should every client leave.
# SORVANE_DISPLAY_SCREEN sets another screen (window-shots wants room for
# its largest window and the menus around it).
Xvfb -displayfd 3 -screen 0 "${SORVANE_DISPLAY_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
# (The file appears once the background Xvfb has started.)
display_written() { [ -f "$work/display" ] && [ "$(wc -l < "$work/display")" -ge 1 ]; }
wait_until "Xvfb did not start" "$work/xvfb.log" "$xvfb" display_written
export DISPLAY=":$(head -n 1 "$work/display")"

matchbox-window-manager -use_titlebar no > "$work/wm.log" 2>&1 &
wm=$!
manager_ready() { xprop -root _NET_SUPPORTED 2> /dev/null | grep -q _NET_WM_PID; }
wait_until "the window manager did not start" "$work/wm.log" "$wm" manager_ready

# Tests that need the display fail rather than skip when it was promised.
export SORVANE_REQUIRE_DISPLAY=1
status=0
"$@" || status=$?
exit "$status"
