#!/usr/bin/env bash
# Runs a Windows test program under Wine on a desktop of its own: an X
# server for the cursor and the keyboard, and a PulseAudio server (private
# runtime and home folders) whose default source is the monitor of a null
# sink that plays a tone, named to the program in KELVO_TEST_TONE_HZ. The
# program gets a Wine prefix of its own, so that no other test's desktop
# process serves it; the servers are ended by their process ids.
# Usage: win32_desktop_session.sh <wine-run> <program.exe> [arguments...]
set -euo pipefail
wine_run=$1
program=$2
shift 2
tone_hz=750

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-desk-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Waits up to 10 s for a command to succeed.
await() {
  local attempt
  for attempt in $(seq 100); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
await test -s "$work/display" || { echo "the X server did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

mkdir -m 700 "$work/run" "$work/home"
cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=kelvo_sink rate=48000 norewinds=1
set-default-sink kelvo_sink
set-default-source kelvo_sink.monitor
PA
XDG_RUNTIME_DIR=$work/run HOME=$work/home pulseaudio -n -F "$work/server.pa" --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr 2>"$work/pulse.log" &
pids+=($!)
export PULSE_SERVER=unix:$work/run/pulse/native PULSE_RUNTIME_PATH=$work/run/pulse
await pactl info || { echo "the PulseAudio server did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }

# One period of the tone (48000 / 750 = 64 frames), stereo, played for as long as the program runs.
python3 -c '
import math, struct, sys
period = b"".join(struct.pack("<hh", v, v) for v in
                  (int(12000 * math.sin(2 * math.pi * i / 64)) for i in range(64)))
chunk = period * 750
try:
    while True:
        sys.stdout.buffer.write(chunk)
except BrokenPipeError:
    pass
' | pacat --playback --raw --format=s16le --rate=48000 --channels=2 --latency-msec=50 &
pids+=($!)

export KELVO_WINEPREFIX
KELVO_WINEPREFIX="$(cd "$(dirname "$program")/.." && pwd)/wineprefix-desktop"
status=0
KELVO_TEST_TONE_HZ=$tone_hz "$wine_run" "$program" "$@" || status=$?
# The prefix's server and desktop process end by themselves once the program is gone.
WINEPREFIX=$KELVO_WINEPREFIX timeout 30 /usr/lib/wine/wineserver -w || true
exit $status
