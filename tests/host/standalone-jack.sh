#!/usr/bin/env bash
# The Standalone on JACK, as a Linux user routes a microphone live: with a JACK
# server running (the dummy backend, a private server name) the program opens
# on JACK with its ports under its own name, a tone fed into them comes out,
# and the choice is remembered; with no server it opens as before and does not
# claim JACK. Needs a display (run through tests/support/with-display.sh).
#
#   standalone-jack.sh STANDALONE_PROGRAM
set -uo pipefail
program="$1"
name="Sorvane De-Esser"
limit=120   # seconds: a bound only a real fault reaches; every wait ends on its event

work="$(mktemp -d)"
export HOME="$work/home"
export JACK_DEFAULT_SERVER="sorvane-check-$$"
export JACK_NO_AUDIO_RESERVATION=1
settings="$HOME/.config/$name.settings"
mkdir -p "$HOME/.config"
jackd_pid="" app_pid="" metro_pid=""
failures=0

cleanup() {
    for pid in $app_pid $metro_pid $jackd_pid; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../support/check.sh"   # check "what" command...

wait_for() {  # wait_for command...: true once the command succeeds, false after the bound
    local start=$SECONDS
    until "$@" > /dev/null 2>&1; do
        [ $((SECONDS - start)) -ge $limit ] && return 1
        sleep 0.1
    done
}

start_program() {
    "$program" > "$work/program.log" 2>&1 &
    app_pid=$!
}

quit_program() {  # the program quits on Ctrl-C, saving its settings
    kill -INT "$app_pid" 2> /dev/null
    wait "$app_pid"
    local status=$?
    app_pid=""
    return $status
}

has_port() { jack_lsp 2> /dev/null | grep -qxF "$1"; }
connected() { jack_lsp -c "$1" 2> /dev/null | grep -qxF "   $2"; }

# No JACK server: the program starts as before and does not claim JACK.
start_program
check "without a JACK server the program starts and keeps running" bash -c "wait_start=\$SECONDS; until [ -s '$settings' ]; do \
    kill -0 $app_pid || exit 1; [ \$((SECONDS - wait_start)) -ge $limit ] && exit 1; sleep 0.1; done"
check "without a JACK server it quits cleanly" quit_program
check "without a JACK server it does not choose JACK" bash -c "! grep -q 'deviceType=\"JACK\"' '$settings'"
rm -f "$settings"

# A JACK server on the dummy backend.
jackd --no-realtime -d dummy -r 48000 -p 256 -C 2 -P 2 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
if ! jack_wait -w -t $limit > /dev/null 2>&1; then
    echo "FAIL the JACK server did not start"; sed 's/^/     /' "$work/jackd.log"; exit 1
fi

# The input is muted when the program first starts (a feedback guard); this
# check plays into it, so it starts unmuted, as a user who unmuted it once.
cat > "$settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

start_program
check "its ports appear in the JACK graph under its name" wait_for has_port "$name:out_2"
check "it has two inputs and two outputs, connected to the system's ports" bash -c "\
    jack_lsp | grep -qxF '$name:in_1' && jack_lsp | grep -qxF '$name:in_2' && \
    jack_lsp -c '$name:out_1' | grep -qxF '   system:playback_1' && jack_lsp -c '$name:in_1' | grep -qxF '   system:capture_1'"

# A 1 kHz tone through it: what comes out is the tone.
jack_metro -n tone -b 300 -f 1000 -A 0.5 -D 150 > "$work/metro.log" 2>&1 &
metro_pid=$!
wait_for has_port "tone:300_bpm"
jack_connect "tone:300_bpm" "$name:in_1"
jack_connect "tone:300_bpm" "$name:in_2"
check "the tone reaches its inputs" wait_for connected "$name:in_1" "tone:300_bpm"
jack_rec -f "$work/out.wav" -d 3 -b 16 "$name:out_1" > "$work/rec.log" 2>&1
check "audio passes through: the tone comes out at its level" bash -c "\
    sox '$work/out.wav' -n stat 2> '$work/stat.txt'; cat '$work/stat.txt'; \
    awk '/RMS     amplitude/ { rms = \$3 } /Rough   frequency/ { f = \$3 } END { exit !(rms > 0.05 && f > 900 && f < 1100) }' '$work/stat.txt'"
kill "$metro_pid" 2> /dev/null; wait "$metro_pid" 2> /dev/null; metro_pid=""

check "it quits cleanly" quit_program
check "the JACK setup is remembered" grep -q 'deviceType="JACK"' "$settings"

# Started again, it comes back on JACK from what it remembered.
start_program
check "started again, it is back in the graph" wait_for has_port "$name:in_1"
check "and quits cleanly again" quit_program

if [ "$failures" -ne 0 ]; then
    echo "$failures Standalone JACK check(s) failed"
    exit 1
fi
