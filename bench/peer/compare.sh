#!/usr/bin/env bash
# Peer table: the same screen-recording job done by kelvo-record and by the
# ffmpeg command line (x11grab + libx264), one right after the other, on one
# private Xvfb display kept moving by x11_animator. Cells: 1280x720,
# 1920x1080 and 3840x2160, each at 30 and 60 fps, each with the x264 presets
# ultrafast and veryfast (both recorders: tune stillimage, CRF 23, no
# B-frames, 4:2:0, no cursor in the picture); then 1920x1080 at 30 fps with
# two audio tracks from a private PulseAudio server (a null sink's monitor
# playing a tone, and a second source standing in for a microphone).
#
# Columns, per recorder and cell:
#   CPU     user + system seconds of the whole process per recorded second
#   RSS     peak resident memory of the process (MB), from /usr/bin/time
#   frames  video packets in the file against rate x seconds
#   late    intervals between consecutive frames above 1.5 frame intervals,
#           where the frames were taken (see "filter" below)
#   p99     99th percentile of |interval - 1/rate| in ms: "file" from the
#           packet times in the file (Matroska keeps milliseconds); "filter"
#           from when the frames were taken: for kelvo-record the times of
#           the 'mice' items of its sidecar (written when the video filter
#           takes each frame, before the muxer's grid), for ffmpeg the file
#           times (x11grab stamps each frame when it grabs it)
#   size    the file (MB)
#
# Usage: bench/peer/compare.sh [--quick] [--seconds N] [--only REGEX] [--same-pages] [BUILD_DIR]
#   --quick      3 s per cell (for iterating; the full table uses 10 s)
#   --only RE    only cells whose name (e.g. "1920x1080@30 veryfast",
#                "1920x1080@30 audio ultrafast") matches the extended regex
#   --same-pages ffmpeg runs out of transparent huge pages, as kelvo-record
#                keeps itself; by default it runs as a user starts it. Where
#                the first touch of a huge page is slow (virtual machines
#                that give free memory back to their host), ffmpeg's libx264
#                spends most of a 4K recording clearing pages and drops most
#                frames; this shows what the same job costs it without that.
# The machine should be otherwise quiet; each pair runs back to back.
set -euo pipefail

seconds=10
only=""
same_pages=0
build="build/linux"
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) seconds=3 ;;
    --seconds) seconds="$2"; shift ;;
    --only) only="$2"; shift ;;
    --same-pages) same_pages=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1" ;;
  esac
  shift
done
bin="$build/bin"
for tool in "$bin/kelvo-record" "$bin/x11_animator"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build the linux preset first" >&2; exit 2; }
done
for tool in Xvfb xdpyinfo ffmpeg ffprobe /usr/bin/time python3 pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/bootstrap)" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb=""
pulse=""
animator=""
stop_pid() {  # pid: ends one process this script started
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop_pid "$animator"
  stop_pid "$xvfb"
  stop_pid "$pulse"
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The X server -------------------------------------------------------------

# A display number is free when no server holds its lock file or socket.
display_free() { [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]; }

# Starts Xvfb of the given size on a free display; sets xvfb and display.
# Fails unless the server answering is the one started here (its pid is in
# the display's lock file).
start_x() {
  local size="$1" n
  for n in $(seq 140 299); do
    display_free "$n" || continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    local i
    for i in $(seq 100); do
      kill -0 "$xvfb" 2>/dev/null || break
      if [ "$( { tr -d ' ' <"/tmp/.X$n-lock"; } 2>/dev/null)" = "$xvfb" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        display=":$n"
        return 0
      fi
      sleep 0.1
    done
    stop_pid "$xvfb"
    xvfb=""
    # Another server took the number meanwhile: try the next free one.
    if ! grep -q "already active\|Server is already" "$work/xvfb.log"; then break; fi
  done
  echo "compare.sh: the X server (Xvfb ${size}) did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}

stop_x() {
  stop_pid "$xvfb"
  xvfb=""
}

# ---- The PulseAudio server ---------------------------------------------------

# A private server: its own runtime folder, a null sink playing a tone (the
# desktop's sound) and a sine source (the microphone). Sets pulse.
start_pulse() {
  local runtime="$work/pulse-run"
  mkdir -p "$runtime" "$work/pulse-home"
  chmod 700 "$runtime"
  cat >"$work/pulse.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=peer_sink rate=48000
set-default-sink peer_sink
load-module module-sine sink=peer_sink frequency=440
load-module module-sine-source source_name=peer_mic rate=48000 frequency=880
set-default-source peer_mic
PA
  XDG_RUNTIME_DIR="$runtime" HOME="$work/pulse-home" PULSE_SERVER="" \
    pulseaudio -n -F "$work/pulse.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disable-shm=yes --log-target=stderr >"$work/pulse.log" 2>&1 &
  pulse=$!
  export PULSE_SERVER="unix:$runtime/pulse/native"
  local i
  for i in $(seq 100); do
    kill -0 "$pulse" 2>/dev/null || break
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "compare.sh: the PulseAudio server did not start:" >&2
  cat "$work/pulse.log" >&2
  exit 1
}

# ---- Measuring ---------------------------------------------------------------

# The peer's command: ffmpeg, or ffmpeg with transparent huge pages off
# (PR_SET_THP_DISABLE, 41, survives the exec).
peer=(ffmpeg)
if [ "$same_pages" = 1 ]; then
  peer=(python3 -c 'import ctypes, os, sys
if ctypes.CDLL(None, use_errno=True).prctl(41, 1, 0, 0, 0) != 0:
    sys.exit("prctl: " + os.strerror(ctypes.get_errno()))
os.execvp(sys.argv[1], sys.argv[1:])' ffmpeg)
fi

# Packet times (s) of the first stream of a kind ("v" video, "d" data, ...).
packet_times() { ffprobe -v error -select_streams "$2:0" -show_entries packet=pts_time -of csv=p=0 "$1" || true; }

# Prints one row from: recorder, cell, fps, time file, media file, grab times file.
row() {
  python3 - "$@" "$seconds" <<'PY'
import os, sys
recorder, cell, fps, timefile, media, grab, seconds = sys.argv[1:]
fps, seconds = float(fps), float(seconds)
nominal = 1.0 / fps

def times(path):
    try:
        with open(path) as f:
            return sorted(float(x) for x in f.read().split() if x not in ("", "N/A"))
    except OSError:
        return []

def pacing(ts):
    gaps = [b - a for a, b in zip(ts, ts[1:])]
    if not gaps:
        return 0, float("nan")
    late = sum(1 for g in gaps if g > 1.5 * nominal)
    dev = sorted(abs(g - nominal) for g in gaps)
    rank = max(1, -(-99 * len(dev) // 100))
    return late, dev[rank - 1] * 1000

user, system, rss_kb = open(timefile).read().split()[-3:]
video = times(media + ".v")
grab_times = times(grab) if grab else video
recorded = (video[-1] - video[0] + nominal) if video else float("nan")
_, p99_file = pacing(video)
late, p99_grab = pacing(grab_times)
size = os.path.getsize(media) / 1e6 if os.path.exists(media) else float("nan")
print(f"| {cell:<24} | {recorder:<12} | {(float(user) + float(system)) / recorded:5.2f} | {int(rss_kb) / 1024:6.0f} "
      f"| {len(video):5d} / {fps * seconds:4.0f} | {late:4d} | {p99_file:6.2f} | {p99_grab:6.2f} | {size:6.1f} |")
PY
}

timed() {  # time file, command...: runs the command under /usr/bin/time
  local out="$1"
  shift
  /usr/bin/time -f "%U %S %M" -o "$out" "$@" || {
    echo "compare.sh: failed: $*" >&2
    tail -5 "$out" >&2
    return 1
  }
}

# One pair: kelvo-record, then ffmpeg, on the same display and job.
pair() {  # cell size fps preset audio(0|1)
  local cell="$1" size="$2" fps="$3" preset="$4" audio="$5"
  local k="$work/k.mkv" f="$work/f.mkv"
  rm -f "$work"/k.* "$work"/f.*
  local kelvo_audio=(--audio none) ffmpeg_in=() ffmpeg_map=() ffmpeg_audio=()
  if [ "$audio" = 1 ]; then
    kelvo_audio=(--audio monitor --audio peer_mic)
    # The sound inputs open first: opened after the screen, their start-up
    # stalls the grab for a second or two.
    ffmpeg_in=(-thread_queue_size 64 -f pulse -i peer_sink.monitor -thread_queue_size 64 -f pulse -i peer_mic)
    ffmpeg_map=(-map 2:v -map 0:a -map 1:a)
    ffmpeg_audio=(-c:a aac)
  fi
  timed "$work/k.time" "$bin/kelvo-record" --video x11 --display "$display" --cursor stream \
    "${kelvo_audio[@]}" --rate "$fps" --seconds "$seconds" --preset "$preset" --crf 23 -q -y -o "$k"
  packet_times "$k" v >"$k.v"
  # The sidecar's cursor items carry the time at which the video filter took each frame.
  python3 - "$k.data.jsonl" >"$work/k.grab" <<'PY' || true
import json, sys
with open(sys.argv[1]) as f:
    for line in f:
        item = json.loads(line)
        if item.get("kind") == "mice" and isinstance(item.get("time_100ns"), int):
            print(item["time_100ns"] / 1e7)
PY
  row kelvo-record "$cell" "$fps" "$work/k.time" "$k" "$work/k.grab"
  timed "$work/f.time" "${peer[@]}" -nostdin -loglevel error -y "${ffmpeg_in[@]}" -f x11grab -draw_mouse 0 \
    -framerate "$fps" -video_size "$size" -i "$display" "${ffmpeg_map[@]}" -t "$seconds" \
    -c:v libx264 -preset "$preset" -tune stillimage -crf 23 -bf 0 -pix_fmt yuv420p "${ffmpeg_audio[@]}" "$f"
  packet_times "$f" v >"$f.v"
  row ffmpeg "$cell" "$fps" "$work/f.time" "$f" ""
}

wanted() { [ -z "$only" ] || [[ "$1" =~ $only ]]; }

any_wanted() {  # size: is any cell of this size wanted?
  local fps preset
  for fps in 30 60; do for preset in ultrafast veryfast; do wanted "$1@$fps $preset" && return 0; done; done
  [ "$1" = 1920x1080 ] && { wanted "$1@30 audio ultrafast" || wanted "$1@30 audio veryfast"; } && return 0
  return 1
}

with_animation() {  # fps, command...: runs the command while the animator draws
  local fps="$1"
  shift
  "$bin/x11_animator" "$display" "$fps" $((seconds * 4 + 30)) &
  animator=$!
  sleep 1
  "$@"
  stop_pid "$animator"
  animator=""
}

pages="ffmpeg as started by a user"
[ "$same_pages" = 1 ] && pages="ffmpeg without transparent huge pages, as kelvo-record"
echo "Peer table, $seconds s per cell, $(nproc) processors, $pages, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| cell | recorder | CPU s / s | peak RSS MB | frames / expected | late | p99 file ms | p99 filter ms | file MB |"
echo "|---|---|---|---|---|---|---|---|---|"
for size in 1280x720 1920x1080 3840x2160; do
  any_wanted "$size" || continue
  start_x "$size"
  for fps in 30 60; do
    for preset in ultrafast veryfast; do
      cell="$size@$fps $preset"
      wanted "$cell" || continue
      with_animation "$fps" pair "$cell" "$size" "$fps" "$preset" 0
    done
  done
  if [ "$size" = 1920x1080 ]; then
    for preset in ultrafast veryfast; do
      cell="$size@30 audio $preset"
      wanted "$cell" || continue
      [ -n "$pulse" ] || start_pulse
      with_animation 30 pair "$cell" "$size" 30 "$preset" 1
    done
  fi
  stop_x
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
