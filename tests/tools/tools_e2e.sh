#!/usr/bin/env bash
# The tools end to end as a user meets them: real files, links, a FIFO, /dev/null, pipes and a
# real terminal (tmux). xmrender: refusal to overwrite and --force (the mode kept), -o /dev/null,
# a FIFO and -o - (the same bytes as a file), Ctrl-C at the terminal (exit 130, no partial file
# left), the length of one pass and of --loops for modules of known lengths, a song that never
# jumps back, the compatibility report of a module with E commands and of one cut short. Both
# tools: the one-line refusals of inputs that are no module (missing, unreadable, a directory,
# empty, a MOD, a FIFO, a 3 GB sparse file read no further than its size).
#   tools_e2e.sh XMRENDER WRITE_TOOL_MODULES [XMPLAY]
set -uo pipefail

xmrender=$1
writeToolModules=$2
xmplay=${3:-}

work=$(mktemp -d)
# Searchable by the unprivileged user the unreadable-file case runs as.
chmod 755 "$work"
tmuxSocket="$work/tmux.sock"
cleanup() {
    tmux -S "$tmuxSocket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The file's size, and the frames of one pass of N rows (882 frames a tick, 6 ticks a row).
size() { stat -c %s "$1"; }
# The bytes of a WAV file's frames (its data chunk, after the tags), checked against the file's size.
dataSize() {
    python3 - "$1" <<'PY'
import os, struct, sys
data = open(sys.argv[1], "rb").read()
at = 12
while at + 8 <= len(data) and data[at:at + 4] != b"data":
    at += 8 + struct.unpack_from("<I", data, at + 4)[0]
size = struct.unpack_from("<I", data, at + 4)[0] if at + 8 <= len(data) else -1
print(size if at + 8 + size == len(data) else -1)
PY
}
rowsBytes() { echo $(($1 * 6 * 882 * 4)); }

"$writeToolModules" "$work" || { echo "FAIL: could not write the test modules"; exit 1; }
m="$work/restart.xm"

# --- Output: refusal to overwrite, --force keeping the mode, a link followed and kept.
printf 'the user%ss file' "'" >"$work/mine.wav"
chmod 640 "$work/mine.wav"
"$xmrender" "$m" -o "$work/mine.wav" --blocks 2 >/dev/null 2>"$work/err.txt"
status=$?
[ "$status" -eq 1 ] || fail "overwrite: exit $status, not 1"
grep -qx "xmrender: $work/mine.wav: already exists (--force replaces it)" "$work/err.txt" || fail "overwrite: $(cat "$work/err.txt")"
[ "$(cat "$work/mine.wav")" = "the user's file" ] || fail "overwrite: the user's file was changed"
"$xmrender" "$m" -o "$work/mine.wav" --blocks 2 --force -q || fail "--force: failed"
[ "$(dataSize "$work/mine.wav")" -eq $((2 * 884 * 4)) ] || fail "--force: not replaced by the render"
[ "$(stat -c %a "$work/mine.wav")" = 640 ] || fail "--force: mode $(stat -c %a "$work/mine.wav"), not 640"
ln -s mine.wav "$work/link.wav"
"$xmrender" "$m" -o "$work/link.wav" --blocks 3 --force -q || fail "a link: failed"
[ -L "$work/link.wav" ] && [ "$(dataSize "$work/mine.wav")" -eq $((3 * 884 * 4)) ] || fail "a link: not written through"

# --- Output: /dev/null, a FIFO and standard output get the very bytes of a file.
"$xmrender" "$m" -o "$work/file.wav" -q || fail "the reference render failed"
"$xmrender" "$m" -o /dev/null -q || fail "-o /dev/null failed"
[ -c /dev/null ] || fail "/dev/null is no longer a device"
mkfifo "$work/out.fifo"
timeout 30 cat "$work/out.fifo" >"$work/fifo.wav" &
reader=$!
TMPDIR="$work/no-such-folder" "$xmrender" "$m" -o "$work/out.fifo" -q || fail "-o FIFO failed"
wait "$reader"
cmp -s "$work/file.wav" "$work/fifo.wav" || fail "the FIFO got other bytes than the file"
[ -p "$work/out.fifo" ] || fail "the FIFO was replaced"
"$xmrender" "$m" -o - >"$work/stdout.wav" 2>"$work/stdout.err" || fail "-o - into a file failed"
cmp -s "$work/file.wav" "$work/stdout.wav" || fail "-o - into a file: other bytes"
grep -q "^duration " "$work/stdout.err" || fail "-o -: the summary did not go to standard error"
# A pipe gets the WAV as it is rendered, its header stating the length first: no spool, so a
# temporary folder that cannot be used does not matter.
TMPDIR="$work/no-such-folder" "$xmrender" "$m" -o - 2>"$work/pipe.err" | cat >"$work/pipe.wav"
cmp -s "$work/file.wav" "$work/pipe.wav" || fail "-o - into a pipe: other bytes ($(cat "$work/pipe.err"))"
"$xmrender" "$m" -o - --format flac -q | cat >"$work/pipe.flac"
[ "$(head -c 4 "$work/pipe.flac")" = fLaC ] || fail "-o - --format flac: not a FLAC stream"

# --- One pass and --loops for modules of known lengths, and a song that never jumps back.
check_length() {  # MODULE ROWS [OPTIONS...]
    local module=$1 rows=$2
    shift 2
    rm -f "$work/len.wav"
    "$xmrender" "$work/$module" -o "$work/len.wav" "$@" >"$work/len.txt" 2>&1 || { fail "$module $*: $(cat "$work/len.txt")"; return; }
    [ "$(dataSize "$work/len.wav")" -eq "$(rowsBytes "$rows")" ] || fail "$module $*: $(dataSize "$work/len.wav") bytes, not $(rowsBytes "$rows")"
}
check_length restart.xm 48
check_length restart.xm 112 --loops 3
check_length backjump.xm 40
check_length backjump.xm 64 --loops 2
check_length ending.xm 32
grep -qx "duration     0:03.840 to the end of the order list, which goes on at order 0" "$work/len.txt" || fail "ending.xm: $(grep duration "$work/len.txt")"
"$xmrender" "$work/backjump.xm" -o "$work/len2.wav" >"$work/len.txt" 2>&1
grep -qx "duration     0:04.800 to order 2 row 7, which jumps back to order 1" "$work/len.txt" || fail "backjump.xm: $(grep duration "$work/len.txt")"
"$xmrender" "$work/endless.xm" -o "$work/endless.wav" >/dev/null 2>"$work/err.txt"
[ $? -eq 1 ] && grep -q "never jumps back within 24 hours" "$work/err.txt" && [ ! -e "$work/endless.wav" ] ||
    fail "endless.xm: $(cat "$work/err.txt")"

# --- The compatibility report: while rendering (standard error, one line each) and --check.
"$xmrender" "$work/effects.xm" -o "$work/effects.wav" >/dev/null 2>"$work/err.txt" || fail "effects.xm did not render"
[ "$(grep -c ': warning: ' "$work/err.txt")" -eq 4 ] || fail "effects.xm: $(cat "$work/err.txt")"
grep -q "warning: ECx (note cut) in 2 cells, first at order 0 row 3: not carried out" "$work/err.txt" || fail "effects.xm: no ECx line"
head -c 1700 "$work/ending.xm" >"$work/cut.xm"
"$xmrender" "$work/cut.xm" --check >"$work/check.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "--check of a cut module: exit $status"
grep -q "^$work/cut.xm: cut short: the file has 1700 bytes and its headers describe [0-9]* more" "$work/check.txt" ||
    fail "--check of a cut module: $(cat "$work/check.txt")"
"$xmrender" "$work/cut.xm" -o "$work/cut.wav" >/dev/null 2>"$work/err.txt" || fail "a cut module did not render"
grep -q "warning: cut short" "$work/err.txt" || fail "rendering a cut module says nothing"

# --- Ctrl-C at a real terminal, typed at an interactive shell: the tool ends by SIGINT (the
# shell sees 130) and no partial file is left.
tmux -S "$tmuxSocket" new-session -d -x 100 -y 20 "bash --norc --noprofile -i"
type() { tmux -S "$tmuxSocket" send-keys "$@"; }
waitFor() { for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.05; done; return 1; }
sleep 0.3
type "'$xmrender' '$work/seek.xm' -o '$work/long.flac' --seconds 86400" Enter
for _ in $(seq 200); do ls "$work"/long.flac.*.partial >/dev/null 2>&1 && break; sleep 0.05; done
ls "$work"/long.flac.*.partial >/dev/null 2>&1 || fail "Ctrl-C: the render did not start"
sleep 0.3
tmux -S "$tmuxSocket" capture-pane -p | grep -qE '^\[#* *\] +[0-9]+%' || fail "Ctrl-C: no progress bar at the terminal"
type C-c
type "echo \$? >'$work/ctrlc.status'" Enter
waitFor "$work/ctrlc.status"
[ "$(cat "$work/ctrlc.status" 2>/dev/null)" = 130 ] || fail "Ctrl-C: exit $(cat "$work/ctrlc.status" 2>/dev/null), not 130"
ls "$work"/long.flac* >/dev/null 2>&1 && fail "Ctrl-C left $(ls "$work"/long.flac*)"
# Standard output at the terminal is refused before anything is rendered.
type "'$xmrender' '$m' -o - 2>'$work/tty.err'; echo \$? >'$work/tty.status'" Enter
waitFor "$work/tty.status"
[ "$(cat "$work/tty.status" 2>/dev/null)" = 1 ] && grep -q "standard output is a terminal" "$work/tty.err" ||
    fail "-o - at a terminal: $(cat "$work/tty.err" 2>/dev/null)"

# --- xmplay after Ctrl-Z and fg takes single keys again: q quits without an Enter.
if [ -n "$xmplay" ]; then
    type "SDL_AUDIODRIVER=dummy '$xmplay' '$work/seek.xm'" Enter
    paneCommand() { tmux -S "$tmuxSocket" display-message -p '#{pane_current_command}'; }
    for _ in $(seq 100); do [ "$(paneCommand)" = xmplay ] && break; sleep 0.05; done
    sleep 0.5
    type C-z
    for _ in $(seq 100); do [ "$(paneCommand)" = bash ] && break; sleep 0.05; done
    type "fg" Enter
    for _ in $(seq 100); do [ "$(paneCommand)" = xmplay ] && break; sleep 0.05; done
    sleep 0.5
    type q
    for _ in $(seq 60); do [ "$(paneCommand)" = bash ] && break; sleep 0.05; done
    [ "$(paneCommand)" = bash ] || { fail "xmplay after Ctrl-Z and fg: q did not quit it"; type Enter; sleep 0.5; }

    # The keys: . seeks 10 s on (orders of 4.4 s: from order 0 to order 2), r marks the repeat.
    type "clear; SDL_AUDIODRIVER=dummy '$xmplay' '$work/seek.xm'" Enter
    for _ in $(seq 100); do tmux -S "$tmuxSocket" capture-pane -p | grep -q 'order 0/8' && break; sleep 0.05; done
    type .
    sleep 0.4
    tmux -S "$tmuxSocket" capture-pane -p | grep -q 'order 2/8' || fail "xmplay: . did not seek 10 s on: $(tmux -S "$tmuxSocket" capture-pane -p | grep order)"
    type r
    sleep 0.3
    tmux -S "$tmuxSocket" capture-pane -p | grep -q 'repeat' || fail "xmplay: r shows no repeat mark"
    type ,
    sleep 0.4
    tmux -S "$tmuxSocket" capture-pane -p | grep -q 'order 0/8' || fail "xmplay: , did not seek 10 s back"
    type q
    for _ in $(seq 60); do [ "$(paneCommand)" = bash ] && break; sleep 0.05; done
fi

# --- Several files: xmplay plays each once (one pass) and goes on, then ends with 0.
if [ -n "$xmplay" ]; then
    started=$(date +%s%N)
    SDL_AUDIODRIVER=dummy timeout 40 "$xmplay" "$work/ending.xm" "$work/ending.xm" </dev/null >"$work/play.txt" 2>&1
    status=$?
    took=$((($(date +%s%N) - started) / 1000000))
    [ "$status" -eq 0 ] || fail "xmplay of two files: exit $status after $took ms"
    [ "$(grep -c '^module ' "$work/play.txt")" -eq 2 ] || fail "xmplay of two files: $(grep -c '^module ' "$work/play.txt") played"
    # Two passes of 3.84 s, and the time the device takes to start and stop.
    [ "$took" -lt 12000 ] || fail "xmplay of two files took $took ms"
fi

# --- xmplay --mute reaches the player: every channel muted is silence at the device (SDL's disk
# driver writes what the device gets), one channel muted is not.
if [ -n "$xmplay" ]; then
    for list in 1-4 2; do
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/mute-$list.raw" timeout 20 "$xmplay" -q --seconds 1 --mute "$list" \
            "$work/ending.xm" </dev/null >/dev/null 2>&1 || fail "xmplay --mute $list failed"
    done
    python3 - "$work/mute-1-4.raw" "$work/mute-2.raw" <<'PY' || fail "xmplay --mute: all muted is not silent, or one muted is"
import sys
silent, one = (open(p, "rb").read() for p in sys.argv[1:])
sys.exit(0 if len(silent) > 40000 and not any(silent) and any(one) else 1)
PY
fi

# --- A signal ignored at the start stays ignored: nohup's SIGHUP does not end the render.
nohup "$xmrender" "$work/seek.xm" -o "$work/nohup.wav" --seconds 3000 -q >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do ls "$work"/nohup.wav.*.partial >/dev/null 2>&1 && break; sleep 0.02; done
kill -HUP "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] && [ "$(size "$work/nohup.wav")" -gt 44 ] || fail "nohup and SIGHUP: exit $status"
rm -f "$work/nohup.wav"
if [ -n "$xmplay" ]; then
    (trap '' HUP; SDL_AUDIODRIVER=dummy exec "$xmplay" -q --seconds 1.5 "$work/ending.xm" </dev/null >/dev/null 2>&1) &
    pid=$!
    sleep 0.7
    kill -HUP "$pid"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "xmplay with SIGHUP ignored at the start: exit $status after SIGHUP"
fi

# --- A path with a newline and an escape sequence is shown escaped, on one line.
"$xmrender" "$m" -o $'/nonexist/a\nb\x1b[31mred.wav' 2>"$work/err.txt" >/dev/null
[ "$(cat "$work/err.txt")" = 'xmrender: /nonexist/a\nb\e[31mred.wav: cannot be written: No such file or directory' ] ||
    fail "a path with control bytes: $(od -c "$work/err.txt" | head -3)"

# --- Inputs that are no module: one line with the reason, from both tools alike.
mkdir "$work/folder.xm"
: >"$work/empty.xm"
python3 -c "import sys; sys.stdout.buffer.write(b'\0' * 1080 + b'M.K.' + b'\0' * 64)" >"$work/song.mod"
printf 'Extended Module: restricted' >"$work/locked.xm"
chmod 000 "$work/locked.xm"
mkfifo "$work/pipe.xm"
truncate -s 3G "$work/huge.xm"
runAs=()
[ "$(id -u)" = 0 ] && runAs=(setpriv --reuid=65534 --regid=65534 --clear-groups)
refusal() {  # FILE REASON [PREFIX...]: both tools give one line "TOOL: FILE: REASON" and exit 1
    local file=$1 reason=$2
    shift 2
    timeout 10 "$@" "$xmrender" "$file" -o "$work/never.wav" >/dev/null 2>"$work/err.txt"
    local status=$?
    [ "$status" -eq 1 ] || fail "xmrender $file: exit $status"
    [ "$(cat "$work/err.txt")" = "xmrender: $file: $reason" ] || fail "xmrender $file: $(cat "$work/err.txt")"
    if [ -n "$xmplay" ]; then
        SDL_AUDIODRIVER=dummy timeout 10 "$@" "$xmplay" -q "$file" </dev/null >/dev/null 2>"$work/err.txt"
        status=$?
        [ "$status" -eq 1 ] || fail "xmplay $file: exit $status"
        [ "$(cat "$work/err.txt")" = "xmplay: $file: $reason" ] || fail "xmplay $file: $(cat "$work/err.txt")"
    fi
    [ -e "$work/never.wav" ] && fail "$file: an output was left"
}
refusal "$work/missing.xm" "No such file or directory"
refusal "$work/locked.xm" "Permission denied" "${runAs[@]}"
refusal "$work/folder.xm" "is a directory"
refusal "$work/empty.xm" "empty file"
refusal "$work/song.mod" "MOD module (only XM modules are read)"
refusal "$work/pipe.xm" "is a FIFO, not a module file (only regular files are read)"
refusal "$work/huge.xm" "too large: 3221225472 bytes, more than the 2147483647 a module may have"
# The sparse file is refused from its size alone: the tool reads none of its 3 GB.
python3 - "$xmrender" "$work/huge.xm" <<'PY' >"$work/huge.txt" || fail "huge.xm: $(cat "$work/huge.txt")"
import os, resource, subprocess, sys, time
started = time.monotonic()
done = subprocess.run([sys.argv[1], sys.argv[2], "--check"], capture_output=True)
seconds = time.monotonic() - started
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # kilobytes
print(f"refused in {seconds * 1000:.1f} ms with at most {peak} kB resident")
sys.exit(0 if done.returncode == 1 and peak < 64 * 1024 else 1)
PY
cat "$work/huge.txt"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "PASS: xmrender and xmplay end to end"
