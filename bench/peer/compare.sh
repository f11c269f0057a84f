#!/usr/bin/env bash
# Peer comparison: the same job recorded by kelvo-record and by the ffmpeg
# command line, side by side, on one Xvfb display kept moving by
# x11_animator (BGRA source, 1280x720 and 1920x1080, 30 and 60 fps):
# CPU seconds per recorded second (user + system of the whole process),
# frames delivered against frames expected, and the p99 deviation of the
# frame intervals, all read back from the files with kelvo-inspect.
# Both recorders run the job's x264 preset (ultrafast), and both once more
# at the default settings of kelvo's 'C264' plug-in (veryfast, tune
# stillimage, CRF 23, no B-frames).
# Usage: bench/peer/compare.sh [BUILD_DIR] [SECONDS]   (default build/linux, 10)
set -euo pipefail
build="${1:-build/linux}"
seconds="${2:-10}"
bin="$build/bin"
for tool in "$bin/kelvo-record" "$bin/kelvo-inspect" "$bin/x11_animator"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build the linux preset first" >&2; exit 2; }
done
for tool in Xvfb ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/bootstrap)" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# CPU seconds of one command: user + system, from /usr/bin/time.
cpu_of() { awk '{print $1 + $2}' "$1"; }

# Inspection figures of a recording: frames, duration, p99 deviation in ms.
figures_of() {
  "$bin/kelvo-inspect" "$1" --json | python3 -c '
import json, sys
r = json.load(sys.stdin)
v = next(s for s in r["streams"] if s["type"] == "video")
print(v["stats"]["count"], v["duration"], v["stats"]["p99_deviation"] * 1000, v["stats"]["late"])'
}

row() {  # name size fps file cputime
  read -r frames duration p99 late < <(figures_of "$4")
  python3 - "$@" "$frames" "$duration" "$p99" "$late" "$seconds" <<'PY'
import sys
name, size, fps, _, cpu, frames, duration, p99, late, seconds = sys.argv[1:]
expected = float(fps) * float(seconds)
print(f"| {size} | {fps} | {name:<28} | {float(cpu) / float(duration):6.3f} | {int(frames):5d} / {expected:5.0f} | {int(late):4d} | {float(p99):7.2f} |")
PY
}

echo "| size | fps | recorder | CPU s per recorded s | frames / expected | late | p99 interval deviation (ms) |"
echo "|---|---|---|---|---|---|---|"
for size in 1280x720 1920x1080; do
  Xvfb :77 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do DISPLAY=:77 xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  for fps in 30 60; do
    "$bin/x11_animator" :77 "$fps" $((seconds * 3 + 10)) &
    animator=$!
    sleep 1
    /usr/bin/time -f "%U %S" -o "$work/u.time" "$bin/kelvo-record" --video x11 --display :77 --no-cursor \
      --audio none --rate "$fps" --seconds "$seconds" --preset ultrafast -q -y -o "$work/u.mkv"
    row "kelvo-record (ultrafast)" "$size" "$fps" "$work/u.mkv" "$(cpu_of "$work/u.time")"
    /usr/bin/time -f "%U %S" -o "$work/f.time" ffmpeg -nostdin -loglevel error -y -f x11grab -framerate "$fps" \
      -video_size "$size" -i :77 -t "$seconds" -c:v libx264 -preset ultrafast -bf 0 "$work/f.mkv"
    row "ffmpeg (ultrafast)" "$size" "$fps" "$work/f.mkv" "$(cpu_of "$work/f.time")"
    /usr/bin/time -f "%U %S" -o "$work/g.time" ffmpeg -nostdin -loglevel error -y -f x11grab -framerate "$fps" \
      -video_size "$size" -i :77 -t "$seconds" -c:v libx264 -preset veryfast -tune stillimage -crf 23 -bf 0 \
      "$work/g.mkv"
    row "ffmpeg (C264's settings)" "$size" "$fps" "$work/g.mkv" "$(cpu_of "$work/g.time")"
    /usr/bin/time -f "%U %S" -o "$work/k.time" "$bin/kelvo-record" --video x11 --display :77 --no-cursor \
      --audio none --rate "$fps" --seconds "$seconds" -q -y -o "$work/k.mkv"
    row "kelvo-record (C264's settings)" "$size" "$fps" "$work/k.mkv" "$(cpu_of "$work/k.time")"
    kill "$animator" 2>/dev/null || true
    wait "$animator" 2>/dev/null || true
  done
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
done
