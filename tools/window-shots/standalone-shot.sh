#!/usr/bin/env bash
# Opens the built Standalone in a private virtual display with a window
# manager, waits for its window, and grabs the whole screen to a PNG.
# Fails when the window never appears or the program dies on the way.
# Usage: standalone-shot.sh BUILD_DIR OUT.png
set -euo pipefail
build="$(cd "${1:?usage: standalone-shot.sh BUILD_DIR OUT.png}" && pwd)"
out="$(realpath -m "${2:?usage: standalone-shot.sh BUILD_DIR OUT.png}")"
app="$build/wrapper/Sorvane_artefacts/Release/Standalone/Sorvane De-Esser"
[ -x "$app" ] || { echo "standalone-shot: no Standalone at $app" >&2; exit 2; }

exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" bash -c '
    set -u
    app="$1"; out="$2"
    matchbox-window-manager -use_titlebar no > /dev/null 2>&1 &
    wm=$!
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q window && break; sleep 0.1; done
    # Its own settings folder and no update check: the picture shows the defaults.
    settings=$(mktemp -d)
    XDG_CONFIG_HOME="$settings" TALVOR_NO_UPDATE_CHECK=1 "$app" > /dev/null 2>&1 &
    pid=$!
    shown=0
    for _ in $(seq 100); do
        if xwininfo -root -tree 2> /dev/null | grep -aq "\"Sorvane De-Esser\""; then shown=1; break; fi
        kill -0 $pid 2> /dev/null || break
        sleep 0.1
    done
    sleep 2
    rc=0
    if [ $shown -eq 0 ]; then echo "standalone-shot: no window appeared" >&2; rc=1; fi
    if ! kill -0 $pid 2> /dev/null; then echo "standalone-shot: the Standalone is gone" >&2; rc=1; fi
    [ $rc -eq 0 ] && import -window root "$out" && echo "wrote $out"
    kill $pid 2> /dev/null; wait $pid 2> /dev/null
    kill $wm 2> /dev/null; wait $wm 2> /dev/null
    rm -rf "$settings"
    exit $rc' standalone-shot "$app" "$out"
