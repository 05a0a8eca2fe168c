#!/usr/bin/env bash
# The built LV2 in Ardour 7, headless (ardour7-lua on the dummy backend), as a
# user would use it: a session with the plug-in on a stereo track, Band Low,
# Amount and the plug-in's own Bypass property set through Ardour, saved,
# reopened and saved again. Passes when the plug-in's saved state holds those
# values both times (so it runs with them after a reload).
#
#   bash scripts/ardour-check.sh [BUILD_DIR]
#
# Needs Debian's `ardour` package (about 200 MB with its libraries, so it is
# not part of CI). Ardour itself crashes now and then when run headless: each
# Ardour step is retried up to three times, and only a wrong state fails the
# check (exit 1); Ardour missing or crashing every time exits 2.
#
# Also printed, for information: the values Ardour's own controls show after
# the reload. Ardour 7 shows 0 for every parameter of a JUCE 7.0.5 LV2 plug-in.
# That is Ardour's side: it takes a plug-in's patch:Set reports only for file
# path properties (atom:Path), never for numbers, and JUCE 7.0.5's wrapper
# offers parameters only as such properties (no control ports), so nothing a
# plug-in sends can change what Ardour shows.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${SORVANE_BUILD_DIR:-$root/build}}"
bundle="$build/wrapper/Sorvane_artefacts/Release/LV2/Sorvane De-Esser.lv2"
uri="https://talvor.audio/plugins/sorvane-de-esser"

if ! command -v ardour7-lua > /dev/null; then
    echo "ardour-check: ardour7-lua not found (apt-get install ardour)"; exit 2
fi
if [ ! -d "$bundle" ]; then
    echo "ardour-check: no LV2 bundle at $bundle: build first"; exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" LV2_PATH="$work/lv2"
mkdir -p "$HOME" "$LV2_PATH"
cp -R "$bundle" "$LV2_PATH/"
session="$work/session"

lua_prelude='AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)'

cat > "$work/create.lua" << EOF
$lua_prelude
local s = create_session ("$session", "check", 48000)
local t = s:new_audio_track (2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "$uri", ARDOUR.PluginType.LV2, "")
assert (not p:isnil (), "Ardour did not find the plug-in")
t:add_processor_by_index (p, 0, nil, true)
p:activate ()
local a = p:to_automatable ()
local wanted = { bandLo = 6000, amount = 80, bypass = 1 }
for param in a:all_automatable_params ():iter () do
  local c = a:automation_control (param, false)
  for id, value in pairs (wanted) do
    if c:name ():sub (-(#id + 1)) == ":" .. id then c:set_value (value, PBD.GroupControlDisposition.NoGroup) end
  end
end
ARDOUR.LuaAPI.usleep (500000)  -- some cycles, so the values reach the plug-in
s:save_state ("", false, false, false, false, false)
close_session ()
print ("created")
EOF

cat > "$work/reopen.lua" << EOF
$lua_prelude
local s = load_session ("$session", "check")
ARDOUR.LuaAPI.usleep (500000)
for t in s:get_tracks ():iter () do
  local a = t:nth_plugin (0):to_automatable ()
  for param in a:all_automatable_params ():iter () do
    local c = a:automation_control (param, false)
    if c:name ():find ("property") then print ("shows", c:name ():match (":(%w+)$"), c:get_value ()) end
  end
end
s:save_state ("", false, false, false, false, false)
close_session ()
print ("reopened")
EOF

run_ardour() {  # run_ardour SCRIPT MARKER: retried while Ardour dies before MARKER
    local attempt
    for attempt in 1 2 3; do
        rm -f "$work/out.log"
        timeout 120 ardour7-lua "$1" > "$work/out.log" 2>&1
        if grep -q "^$2\$" "$work/out.log"; then
            return 0
        fi
        echo "  (Ardour stopped before finishing, attempt $attempt: exit $?)"
    done
    echo "ardour-check: Ardour failed three times running $(basename "$1")"; tail -5 "$work/out.log"
    exit 2
}

# The plug-in's state as Ardour saved it: JUCE's base64 of its binary XML wrapper.
saved_values() {
    local ttl
    ttl="$(ls -t "$session"/plugins/*/state*/state.ttl 2> /dev/null | head -1)"
    [ -n "$ttl" ] || { echo "no saved plug-in state"; return; }
    python3 - "$ttl" << 'EOF'
import re, struct, sys, xml.etree.ElementTree as ET
text = open(sys.argv[1], encoding="utf-8").read()
encoded = re.search(r'StateString>\s*"([^"]*)"', text).group(1)
size, digits = encoded.split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
data, bits, count = bytearray(), 0, 0
for ch in digits:
    bits |= alphabet.index(ch) << count
    count += 6
    while count >= 8:
        data.append(bits & 0xff); bits >>= 8; count -= 8
data = bytes(data[: int(size)])
length = struct.unpack("<I", data[4:8])[0]
root = ET.fromstring(data[8 : 8 + length].rstrip(b"\0").decode("utf-8"))
values = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
print(" ".join(f"{k}={values.get(k)}" for k in ("bandLo", "amount", "bypass")))
EOF
}

expected="bandLo=6000.0 amount=80.0 bypass=1.0"
failures=0
check_state() {  # check_state WHEN
    local got; got="$(saved_values)"
    if [ "$got" = "$expected" ]; then
        echo "ok   plug-in state $1: $got"
    else
        echo "FAIL plug-in state $1: $got (want $expected)"; failures=$((failures + 1))
    fi
}

run_ardour "$work/create.lua" created
check_state "saved by Ardour"
run_ardour "$work/reopen.lua" reopened
check_state "after reopening and saving again"
echo "info what Ardour's own controls show after the reload (see the note at the top):"
grep '^shows' "$work/out.log" | sed 's/^shows/       /'

[ "$failures" -eq 0 ] && echo "ardour-check: passed" || echo "ardour-check: $failures failed"
exit $(( failures > 0 ? 1 : 0 ))
