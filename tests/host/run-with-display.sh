#!/usr/bin/env bash
# Runs a test program in a private virtual X display with a window manager:
# plug-in windows need both (under bare Xvfb a window dies with BadAtom).
# Usage: run-with-display.sh PROGRAM [ARGS...]
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
    matchbox-window-manager -use_titlebar no > /dev/null 2>&1 &
    wm=$!
    # The window manager owns the screen before the first window maps.
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q window && break; sleep 0.1; done
    set +e
    "$@"
    rc=$?
    kill "$wm" 2> /dev/null
    wait "$wm" 2> /dev/null
    exit $rc' run-with-display "$@"
