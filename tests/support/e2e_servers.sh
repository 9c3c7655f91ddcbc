# The servers an end-to-end test starts for itself: an X server (Xvfb) on a free display, and a
# PulseAudio with a null sink at 44100 Hz plus a low-latency recorder of its monitor. Sourced by
# the test scripts. Each function leaves the process it started in startedPid; the caller stops
# what it started. DIR is the test's private folder (mode 700) for sockets and logs.
#   startXvfb DIR SCREEN     SCREEN as WxHxD; exports DISPLAY; false when no server came up
#   startPulse DIR [LEVEL]   exports PULSE_SERVER; false when no server came up. LEVEL is the
#                            server's log level into DIR/pa.log: error unless given (debug also
#                            logs each underrun of a stream, with the time)
#   startRecorder DIR FILE   records the sink's monitor into FILE as a 16-bit stereo WAV
#   skip REASON              ends the test as skipped (a failure in CI)

startedPid=""

# A test that cannot run here skips (CTest's skip code) — except in CI, where everything it needs
# is installed by the project's scripts and a skip would hide a missing install step.
skip() {
  echo "SKIP: $*"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}

startXvfb() {
  local dir=$1 screen=$2
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  startedPid=$!
  for _ in $(seq 100); do grep -q . "$dir/display" 2>/dev/null && break; sleep 0.05; done
  grep -q . "$dir/display" 2>/dev/null || return 1
  export DISPLAY=":$(tr -d '\n' <"$dir/display")"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# norewinds keeps the capture exact from the first frame: without it the sink rewinds after the
# monitor has already posted what it played.
startPulse() {
  local dir=$1 level=${2:-error}
  cat >"$dir/ci.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=ci_sink norewinds=1 rate=44100 channels=2 format=s16le
set-default-sink ci_sink
set-default-source ci_sink.monitor
PA
  HOME=$dir XDG_RUNTIME_DIR=$dir pulseaudio --daemonize=no --exit-idle-time=-1 --disable-shm=yes -n \
    -F "$dir/ci.pa" --log-target=stderr --log-level="$level" --log-time=yes </dev/null >"$dir/pa.log" 2>&1 &
  startedPid=$!
  export PULSE_SERVER="unix:$dir/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# A low-latency monitor client first, and time for the idle sink to settle: while idle the sink
# renders up to 2 s ahead, and the first stream would stall or arrive in 2 s lumps. Stop the
# recorder with SIGINT, so that it finishes the WAV header.
startRecorder() {
  local dir=$1 file=$2
  parecord --latency-msec=10 --device=ci_sink.monitor --file-format=wav --rate=44100 --channels=2 \
    --format=s16le "$file" </dev/null >"$dir/parecord.log" 2>&1 &
  startedPid=$!
  sleep 2.2
}
