#!/usr/bin/env bash
# Command-line checks of the built tools and plug-in bundles, as a user runs them.
set -uo pipefail
build="$(cd "$1" && pwd)"
render="$build/tools/render/sorvane-render"
example="$build/tools/example/sorvane-example"
lv2dir="$build/wrapper/Sorvane_artefacts/Release/LV2"
vst3="$build/wrapper/Sorvane_artefacts/Release/VST3/Sorvane De-Esser.vst3"
uri="https://talvor.audio/plugins/sorvane-de-esser"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"   # a stale ~/.lv2 install must not shadow the fresh build
mkdir -p "$HOME"
failures=0

. "$(dirname "${BASH_SOURCE[0]}")/../support/check.sh"   # check "what" command...

fails_cleanly() {  # fails_cleanly "what" expected-exit output-file message-part command...
    local what="$1" code="$2" output="$3" message="$4"; shift 4
    "$@" > "$work/out.log" 2> "$work/err.log"
    local got=$?
    local lines; lines=$(wc -l < "$work/err.log")
    if [ "$got" -eq "$code" ] && [ "$lines" -eq 1 ] && grep -q -- "$message" "$work/err.log" && [ ! -e "$output" ] \
       && [ -z "$(find "$(dirname "$output")" -maxdepth 1 -name '.*' -newer "$work/in.wav" 2>/dev/null | grep -v '/\.$')" ]; then
        echo "ok   $what: $(cat "$work/err.log")"
    else
        echo "FAIL $what (exit $got, want $code; $lines stderr lines)"; sed 's/^/     /' "$work/err.log"; failures=$((failures + 1))
    fi
}

"$example" "$work/in.wav"
check "renders the example with the built-in processor" "$render" "$work/in.wav" "$work/out.wav" --events "$work/esses.csv" --quiet
check "output keeps length, rate and channels" bash -c "[ \"\$(soxi -s '$work/in.wav')\" = \"\$(soxi -s '$work/out.wav')\" ] && [ \"\$(soxi -r '$work/out.wav')\" = 48000 ] && [ \"\$(soxi -c '$work/out.wav')\" = 2 ]"
check "events were written" bash -c "[ \$(wc -l < '$work/esses.csv') -ge 4 ] && head -1 '$work/esses.csv' | grep -q '^start_s,end_s,active_s'"
check "renders FLAC in Live mode with settings by name" "$render" "$work/in.wav" "$work/out.flac" --quiet --set amount=120 --set style=Split --set latencyMode=Live
check "lists parameters" bash -c "'$render' --list-params | grep -q '^absThreshold'"

mkdir -p "$work/outdir"
fails_cleanly "missing input" 1 "$work/outdir/x.wav" "no such file" "$render" "$work/nothing.wav" "$work/outdir/x.wav"
echo "not audio" > "$work/text.wav"
fails_cleanly "unreadable input" 1 "$work/outdir/x.wav" "not an audio file" "$render" "$work/text.wav" "$work/outdir/x.wav"
fails_cleanly "unknown parameter" 2 "$work/outdir/x.wav" "unknown parameter 'warmth'" "$render" "$work/in.wav" "$work/outdir/x.wav" --set warmth=3
fails_cleanly "value out of range" 2 "$work/outdir/x.wav" "outside 0 to 150" "$render" "$work/in.wav" "$work/outdir/x.wav" --set amount=200
fails_cleanly "unwritable output" 1 "$work/nowhere/x.wav" "the folder does not exist" "$render" "$work/in.wav" "$work/nowhere/x.wav"

# Damaged and odd inputs, and outputs that must not be written: one line each,
# its exit status, and no output (no temporary file either).
sox "$work/in.wav" -b 16 -c 1 "$work/mono16.wav"            # a 44-byte header, then 2 bytes a sample
head -c 1044 "$work/mono16.wav" > "$work/cut.wav"
head -c 44 "$work/mono16.wav" > "$work/header-only.wav"
: > "$work/empty.wav"
printf 'RIFF\044\000\000\000WAVEfmt \020\000\000\000garbage garbage ' > "$work/garbage.wav"
sox -n -r 48000 -c 6 "$work/six.wav" synth 0.2 sine 440
echo "a file" > "$work/a-file"     # a folder path under a regular file: unwritable even for root
fails_cleanly "a WAV cut short" 1 "$work/outdir/x.wav" "it is cut short, holding 0.010 s (500 samples) of the 6.000 s (288000 samples) its header promises (--accept-short renders what is there)" "$render" "$work/cut.wav" "$work/outdir/x.wav"
fails_cleanly "a header without audio" 1 "$work/outdir/x.wav" "holding 0.000 s (0 samples) of the 6.000 s" "$render" "$work/header-only.wav" "$work/outdir/x.wav"
fails_cleanly "an empty file" 1 "$work/outdir/x.wav" "the file is empty" "$render" "$work/empty.wav" "$work/outdir/x.wav"
fails_cleanly "garbage after a RIFF header" 1 "$work/outdir/x.wav" "not an audio file this tool can decode" "$render" "$work/garbage.wav" "$work/outdir/x.wav"
fails_cleanly "six channels" 1 "$work/outdir/x.wav" "it has 6 channels; only mono and stereo files are supported" "$render" "$work/six.wav" "$work/outdir/x.wav"
fails_cleanly "an output folder under a file" 1 "$work/a-file/x.wav" "a-file' is a file, not a folder" "$render" "$work/in.wav" "$work/a-file/x.wav"
fails_cleanly "a batch's output folder under a file" 1 "$work/a-file/sub/mono16-deessed.wav" "cannot make the output folder '$work/a-file/sub': '$work/a-file' is a file, not a folder" "$render" "$work/mono16.wav" --out-dir "$work/a-file/sub"
check "--accept-short renders what a cut WAV holds, and says so" bash -c "\
    '$render' '$work/cut.wav' '$work/short.wav' --accept-short 2> '$work/short.log' && [ \$(soxi -s '$work/short.wav') = 500 ] && \
    grep -q 'is cut short: rendered the 0.010 s it holds of the 6.000 s its header promises' '$work/short.log'"

keeps_input() {  # keeps_input "what" expected-exit message-part command...: the input in.wav is left as it was
    local what="$1" code="$2" message="$3"; shift 3
    cp "$work/in.wav" "$work/original.wav"
    "$@" > "$work/out.log" 2> "$work/err.log"
    local got=$?
    if [ "$got" -eq "$code" ] && [ "$(grep -c . "$work/err.log")" -eq 1 ] && grep -q -- "$message" "$work/err.log" \
       && cmp -s "$work/in.wav" "$work/original.wav" && [ -z "$(find "$work" -maxdepth 1 -name '.*' -newer "$work/original.wav")" ]; then
        echo "ok   $what: $(cat "$work/err.log")"
    else
        echo "FAIL $what (exit $got, want $code)"; sed 's/^/     /' "$work/err.log"; failures=$((failures + 1))
    fi
}
ln -s in.wav "$work/link.wav"
keeps_input "the output is the input" 2 "it is the input file (originals are never overwritten)" "$render" "$work/in.wav" "$work/in.wav"
keeps_input "the output is a link to the input" 2 "it is the input file" "$render" "$work/in.wav" "$work/link.wav"
keeps_input "a batch whose output is its input" 1 "it is an input file (originals are never overwritten)" "$render" "$work/in.wav" --out-dir "$work" --suffix ""

# A batch of three, one damaged, two at a time: the good two come out exactly as
# rendered alone, the damaged one is reported, and the summary has all three.
mkdir -p "$work/batch"
cp "$work/mono16.wav" "$work/batch/one.wav"; cp "$work/in.wav" "$work/batch/two.wav"; cp "$work/cut.wav" "$work/batch/three.wav"
"$render" "$work/batch" --out-dir "$work/bout" --jobs 2 --summary "$work/summary.csv" --events --set amount=120 \
    > "$work/batch.out" 2> "$work/batch.err"
got=$?
check "a batch with a damaged file exits 1 and says which" bash -c "[ $got -eq 1 ] && \
    grep -q 'failed  $work/batch/three.wav: cannot render .* it is cut short' '$work/batch.err' && \
    grep -q '^3 files: 2 rendered, 1 failed' '$work/batch.out'"
check "a batch's outputs equal single renders, byte for byte" bash -c "\
    '$render' '$work/batch/one.wav' '$work/single-one.wav' -q --set amount=120 && cmp '$work/single-one.wav' '$work/bout/one-deessed.wav' && \
    '$render' '$work/batch/two.wav' '$work/single-two.wav' -q --set amount=120 && cmp '$work/single-two.wav' '$work/bout/two-deessed.wav'"
check "a batch leaves complete outputs and their esses only" \
    bash -c "[ \"\$(ls -A '$work/bout' | tr '\n' ' ')\" = 'one-deessed.events.csv one-deessed.wav two-deessed.events.csv two-deessed.wav ' ]"
check "the summary CSV has a row for each of the three" bash -c "[ \$(wc -l < '$work/summary.csv') -eq 4 ] && \
    head -1 '$work/summary.csv' | grep -qx 'file,output,duration_s,esses,deepest_cut_db,result,message' && \
    grep -q '^$work/batch/one.wav,$work/bout/one-deessed.wav,6.000,[0-9]*,[0-9.]*,ok,\$' '$work/summary.csv' && \
    grep -q '^$work/batch/two.wav,$work/bout/two-deessed.wav,6.000,[0-9]*,[0-9.]*,ok,\$' '$work/summary.csv' && \
    grep -q '^$work/batch/three.wav,$work/bout/three-deessed.wav,,,,failed,\"cannot render' '$work/summary.csv'"

check "a batch learns from each file, as a single render does" bash -c "\
    '$render' '$work/batch/one.wav' '$work/batch/two.wav' --out-dir '$work/lout-learn' --learn --summary '$work/learn-summary.csv' -q && \
    [ \$(grep -c ',ok,\"learned: bandLo=' '$work/learn-summary.csv') -eq 2 ] && \
    '$render' '$work/batch/two.wav' '$work/single-learn.wav' --learn -q && cmp '$work/single-learn.wav' '$work/lout-learn/two-deessed.wav'"
check "a batch's summary may go into the output folder the batch makes" bash -c "\
    '$render' '$work/batch/one.wav' --out-dir '$work/fresh-out' --summary '$work/fresh-out/summary.csv' -q && \
    [ \$(wc -l < '$work/fresh-out/summary.csv') -eq 2 ] && [ -s '$work/fresh-out/one-deessed.wav' ]"
fails_cleanly "a batch's summary into a folder that does not exist" 2 "$work/summary-out/one-deessed.wav" "cannot write the summary" \
    "$render" "$work/batch/one.wav" --out-dir "$work/summary-out" --summary "$work/nosuch/summary.csv"

# Interrupted: Ctrl-C in a batch and SIGTERM in a single render leave only
# complete outputs and no temporary files. The signal must land inside the
# work whatever the machine's speed: the renderer is held (SIGSTOP) once its
# files show it midway, the files are looked at again while it cannot move,
# and only then is the signal sent; it arrives with SIGCONT. A render that
# ends before it could be held fails the check instead of passing by luck.
state_of() {  # sets state to the process's state letter (T held, Z ended), or "gone"
    local line
    if read -r line 2> /dev/null < "/proc/$1/stat"; then line="${line##*) }"; state="${line%% *}"; else state=gone; fi
}
has_hidden() { local f; for f in "$1"/.[!.]*; do [ -e "$f" ] && return 0; done; return 1; }
has_visible() { local f; for f in "$1"/[!.]*; do [ -e "$f" ] && return 0; done; return 1; }
hold_midway() {  # hold_midway pid condition...: true once pid is held while the condition is true
    local pid="$1"; shift
    while :; do
        if "$@"; then
            kill -STOP "$pid" 2> /dev/null || return 1
            while state_of "$pid"; [ "$state" != T ] && [ "$state" != Z ] && [ "$state" != gone ]; do :; done
            [ "$state" = T ] || return 1
            "$@" && return 0
            kill -CONT "$pid"
        else
            state_of "$pid"
            if [ "$state" = Z ] || [ "$state" = gone ]; then return 1; fi
            sleep 0.01
        fi
    done
}
interrupt_midway() {  # interrupt_midway signal pid condition...: sets midway and got (the exit status)
    local signal="$1" pid="$2"; shift 2
    if hold_midway "$pid" "$@"; then midway=yes; else midway=no; fi
    kill "-$signal" "$pid" 2> /dev/null; kill -CONT "$pid" 2> /dev/null
    wait "$pid"; got=$?
}
mkdir -p "$work/long" "$work/lout"
# One short file and two long ones, two at a time: the batch is caught with
# the short one finished and a long one half done.
sox -n -r 48000 -c 1 -b 16 "$work/long/l1.wav" synth 2 pinknoise 2> /dev/null
for i in 2 3; do sox -n -r 48000 -c 1 -b 16 "$work/long/l$i.wav" synth 120 pinknoise 2> /dev/null; done
batch_midway() { has_visible "$work/lout" && has_hidden "$work/lout"; }
"$render" "$work/long" --out-dir "$work/lout" --jobs 2 --block 1 -q 2> "$work/int.err" & pid=$!
interrupt_midway INT $pid batch_midway
check "Ctrl-C stops a batch with 130, leaving only complete outputs" bash -c "[ $midway = yes ] && [ $got -eq 130 ] && \
    n=\$(ls -A '$work/lout' | wc -l) && [ \$n -ge 1 ] && \
    grep -q \"interrupted: \$n of 3 files rendered; no partial output left\" '$work/int.err' && \
    for f in \$(ls -A '$work/lout'); do case \$f in .*) exit 1;; esac; \
        [ \$(soxi -s '$work/lout/'\$f) = \$(soxi -s '$work/long/'\${f%-deessed.wav}.wav) ] || exit 1; done"
single_midway() { has_hidden "$work/outdir" && [ ! -e "$work/outdir/term.wav" ]; }
"$render" "$work/long/l2.wav" "$work/outdir/term.wav" --block 1 -q 2> "$work/term.err" & pid=$!
interrupt_midway TERM $pid single_midway
check "SIGTERM stops a single render with 143 and no file" bash -c "[ $midway = yes ] && [ $got -eq 143 ] && \
    [ -z \"\$(ls -A '$work/outdir')\" ] && grep -q 'interrupted' '$work/term.err'"

check "lv2info describes the bundle" bash -c "LV2_PATH='$lv2dir' lv2info '$uri' | grep -q 'Has latency:       yes' && LV2_PATH='$lv2dir' lv2info '$uri' | grep -q 'Name:              Sorvane De-Esser'"
check "renders through the built LV2" "$render" "$work/in.wav" "$work/lv2.wav" --quiet --plugin "LV2:$uri" --lv2-path "$lv2dir" --set amount=80
check "renders through the built VST3" "$render" "$work/in.wav" "$work/vst3.wav" --quiet --plugin "VST3:$vst3" --set "Latency Mode=Live"
# Same settings, same block size (a multiple of the 48-sample hop, so the
# renderer's silent warm-up block keeps the framing): the same audio.
check "the LV2 sounds exactly like the built-in processor" bash -c "\
    '$render' '$work/in.wav' '$work/own-480.wav' --quiet --block 480 --set style=Split && \
    '$render' '$work/in.wav' '$work/lv2-480.wav' --quiet --block 480 --set style=Split --plugin 'LV2:$uri' --lv2-path '$lv2dir' && \
    sox -m -v 1 '$work/own-480.wav' -v -1 '$work/lv2-480.wav' -n stat 2>&1 | awk '/Maximum amplitude/ { exit !(\$3 < 0.00001) }'"
check "the absolute threshold reads the window's scale through the built-in processor, the LV2 and the VST3" bash -c "\
    '$render' --list-params --set absThreshold=-70 | grep -q '^absThreshold .*-98 to -38 dBFS  (now -70)\$' && \
    '$render' --list-params --set absThreshold=-70 --plugin 'LV2:$uri' --lv2-path '$lv2dir' | grep -q '^Absolute Threshold .*(now -70)\$' && \
    '$render' --list-params --set absThreshold=-70 --plugin 'VST3:$vst3' | grep -q '^Absolute Threshold .*(now -70.0 dBFS)\$' && \
    ! '$render' --list-params --set absThreshold=-30 --plugin 'LV2:$uri' --lv2-path '$lv2dir' 2> /dev/null"
check "a factory preset reaches the LV2 and VST3 by item text, latency included" bash -c "\
    '$render' '$work/in.wav' '$work/own-live.wav' --quiet --block 480 --preset 'Live Stage Vocal' && \
    '$render' '$work/in.wav' '$work/lv2-live.wav' --quiet --block 480 --preset 'Live Stage Vocal' --plugin 'LV2:$uri' --lv2-path '$lv2dir' && \
    '$render' '$work/in.wav' '$work/vst3-live.wav' --quiet --block 480 --preset 'Live Stage Vocal' --plugin 'VST3:$vst3' && \
    sox -m -v 1 '$work/own-live.wav' -v -1 '$work/lv2-live.wav' -n stat 2>&1 | awk '/Maximum amplitude/ { exit !(\$3 < 0.00001) }' && \
    sox -m -v 1 '$work/own-live.wav' -v -1 '$work/vst3-live.wav' -n stat 2>&1 | awk '/Maximum amplitude/ { exit !(\$3 < 0.00001) }'"
check "saves a preset and renders from it" bash -c "\
    '$render' --preset 'Duet Unlinked' --set amount=120 --save-preset '$work/duet.tlpreset' 'Duet Hot' && \
    head -1 '$work/duet.tlpreset' | grep -qx 'TALVOR-PRESET 1' && grep -qx 'name Duet Hot' '$work/duet.tlpreset' && \
    '$render' --list-params --preset-file '$work/duet.tlpreset' | grep -q '^channelLink .*(now 20)' && \
    '$render' '$work/in.wav' '$work/duet.wav' --quiet --preset-file '$work/duet.tlpreset'"
printf 'TALVOR-PRESET 1\nproduct Xyzw\nname a\nparams 0\nextras 0\nend 0000000000000000\n' > "$work/foreign.tlpreset"
fails_cleanly "a preset of another product" 2 "$work/outdir/x.wav" "This preset belongs to a different plugin." "$render" "$work/in.wav" "$work/outdir/x.wav" --preset-file "$work/foreign.tlpreset"
printf 'TALVOR-PRESET 1\nproduct Srvn\nname a\nparams 1\np amount 3f4ccccd\nextras 0\nend 0000000000000000\n' > "$work/damaged.tlpreset"
fails_cleanly "a damaged preset" 2 "$work/outdir/x.wav" "The preset file is damaged." "$render" "$work/in.wav" "$work/outdir/x.wav" --preset-file "$work/damaged.tlpreset"
fails_cleanly "an unknown factory preset" 2 "$work/outdir/x.wav" "unknown factory preset 'Nope'" "$render" "$work/in.wav" "$work/outdir/x.wav" --preset Nope
check "a peer de-esser renders in the same host" "$render" "$work/in.wav" "$work/calf.wav" --quiet --plugin "LV2:http://calf.sourceforge.net/plugins/Deesser"

# LEARN from the file itself, and the picture of a render.
check "--learn sets band, Amount and calibration and says so in one line" bash -c "\
    '$render' '$work/in.wav' '$work/learned.wav' --learn > '$work/learn.log' 2> /dev/null && \
    [ \$(wc -l < '$work/learn.log') -eq 1 ] && \
    grep -Eq '^learned: bandLo=[0-9]+ Hz, bandHi=[0-9]+ Hz, amount=[0-9.]+ %, refCalDb=-?[0-9.]+ dB' '$work/learn.log' && \
    [ -s '$work/learned.wav' ]"
check "--set comes on top of --learn, and --save-preset keeps the learned band" bash -c "\
    lo=\$(sed -E 's/^learned: bandLo=([0-9]+) Hz.*/\1/' '$work/learn.log') && \
    '$render' '$work/in.wav' '$work/learned2.wav' --quiet --learn --set amount=42 --save-preset '$work/learned.tlpreset' Learned && \
    '$render' --list-params --preset-file '$work/learned.tlpreset' > '$work/learned-params.log' && \
    grep -q \"^bandLo .*(now \$lo)\" '$work/learned-params.log' && grep -q '^amount .*(now 42)' '$work/learned-params.log'"
sox -n -r 48000 -c 1 "$work/tone.wav" synth 3 sine 300 vol 0.3
fails_cleanly "--learn on a file without esses" 1 "$work/outdir/x.wav" "too little ess material" "$render" "$work/tone.wav" "$work/outdir/x.wav" --learn
sox -n -r 48000 -c 1 "$work/blip.wav" synth 1 sine 300 vol 0.3
fails_cleanly "--learn on a file shorter than two seconds" 1 "$work/outdir/x.wav" "at least two seconds" "$render" "$work/blip.wav" "$work/outdir/x.wav" --learn
check "--learn-optional renders a file without esses as it is" bash -c "\
    '$render' '$work/tone.wav' '$work/tone-out.wav' --learn-optional --quiet 2> '$work/optional.log' && \
    grep -q 'rendering with the settings as they are' '$work/optional.log' && [ -s '$work/tone-out.wav' ]"
fails_cleanly "--learn with a plug-in binary" 2 "$work/outdir/x.wav" "needs the built-in processor" "$render" "$work/in.wav" "$work/outdir/x.wav" --learn --plugin "LV2:$uri"
fails_cleanly "--learn on an unreadable file" 1 "$work/outdir/x.wav" "not an audio file" "$render" "$work/text.wav" "$work/outdir/x.wav" --learn
check "--report draws a PNG" bash -c "\
    '$render' '$work/in.wav' '$work/reported.wav' --quiet --learn --report '$work/report.png' && \
    [ \"\$(head -c 8 '$work/report.png' | od -An -tx1 | tr -d ' \n')\" = 89504e470d0a1a0a ] && [ -s '$work/reported.wav' ]"
fails_cleanly "--report with another picture format" 1 "$work/outdir/x.wav" "give it a .png name" "$render" "$work/in.wav" "$work/outdir/x.wav" --report "$work/outdir/report.jpg"
fails_cleanly "--report into a missing folder" 1 "$work/outdir/x.wav" "the folder does not exist" "$render" "$work/in.wav" "$work/outdir/x.wav" --report "$work/nowhere/report.png"
fails_cleanly "--report needs a file name" 2 "$work/outdir/x.wav" "--report needs a value" "$render" "$work/in.wav" "$work/outdir/x.wav" --report

if [ "$failures" -ne 0 ]; then
    echo "$failures command-line check(s) failed"
    exit 1
fi
