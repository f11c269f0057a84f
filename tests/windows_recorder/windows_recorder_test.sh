#!/usr/bin/env bash
# kelvo-record.exe under Wine, its files checked on the Linux side with
# ffprobe and ffmpeg as the Linux end-to-end tests check theirs:
#   containers  the test pattern with sine audio into mkv, mp4 and ts:
#               codecs, frame count against the duration, video and audio
#               lengths, PSNR of the first decoded frame against the pattern;
#               kelvo-inspect.exe reads the Matroska file back
#   terminated  a recording ended by TerminateProcess leaves a readable
#               Matroska or MP4 file
#   refused     what Windows lacks or the configuration does not offer is
#               refused as on Linux, before anything is written
#   interrupted Ctrl-C on the console stops the recording cleanly: exit 0,
#               the summary, a complete file
#   controlled  commands through a pipe: a marker with its label lands in
#               the data sidecar, q stops cleanly
#   screen      a window of known colour on a private Xvfb, recorded through
#               GDI: the decoded picture has that colour where the window is;
#               --crop to the window and --rate 15 give the window alone at 15 fps;
#               with no audio server the recording is the screen alone, with a note;
#               a crop past the screen is refused
#   devices     on a private Xvfb and PulseAudio server whose null sink plays
#               a tone into the default input: --list-audio names the device;
#               --video screen takes --audio default by itself and records
#               the tone at its frequency for the recording's length; the
#               'mice' stream follows the cursor that a helper moves with
#               SetCursorPos, and the cursor's shape is drawn where it is;
#               a key it types comes into 'keyb' through the keyboard hook;
#               when the audio server ends during a recording, the track ends
#               there with a warning and the recording goes on
# Usage: windows_recorder_test.sh CASE BIN_FOLDER WINE_RUN
set -uo pipefail
case_name=$1
bin=$(cd "$2" && pwd)
wine_run=$3
work=$(mktemp -d "$bin/../windows-recorder-$case_name.XXXXXX")
xvfb_pid=
pulse_pids=()
screen_prefix=
cleanup() {
  # The screen cases' Wine server first: it holds the display and the audio server.
  [ -n "$screen_prefix" ] && WINEPREFIX=$screen_prefix /usr/lib/wine/wineserver -k 2>/dev/null
  local pid
  for pid in "${pulse_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Windows program under Wine, bounded in time.
windows() {
  local program=$1
  shift
  timeout 120 "$wine_run" "$bin/$program" "$@"
}

# lo <= value <= hi, as decimals.
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# The span of one stream's packets in seconds: from the first time stamp
# to the end of the last packet.
stream_span() {
  ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" |
    awk -F, '$1 != "N/A" && $1 != "" { t = $1 + 0; d = ($2 == "N/A" ? 0 : $2 + 0);
                           if (n++ == 0 || t < first) first = t; if (t + d > end) end = t + d }
             END { if (n) printf "%.3f", end - first; else print "0" }'
}

check_containers() {
  local width=320 height=240 rate=30 seconds=2
  windows pattern_frame.exe $width $height pattern.bgra || { fail "no reference picture"; return; }
  for extension in mkv mp4 ts; do
    # One name outside ASCII: the command line reaches the program intact.
    local file=pattern.$extension
    [ $extension = mkv ] && file=séance.mkv
    windows kelvo-record.exe --video testsrc --size ${width}x$height --rate $rate --audio sine \
      --seconds $seconds -o "$file" </dev/null >record.out 2>record.err
    local status=$?
    if [ $status -ne 0 ] || [ ! -s "$file" ]; then
      fail "$extension: kelvo-record.exe exited $status: $(cat record.err)"
      continue
    fi
    local codecs
    codecs=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 "$file" | grep -v '^$' | sort -u | tr '\n' ' ')
    [ "$codecs" = "aac,audio h264,video,$width,$height " ] || fail "$extension: streams are '$codecs'"
    local frames video audio
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$file" | head -1)
    video=$(stream_span "$file" v)
    audio=$(stream_span "$file" a)
    within "$video" $((seconds - 1)).7 $seconds.3 || fail "$extension: video lasts $video s"
    within "$frames" "$(awk -v d="$video" -v r=$rate 'BEGIN { print d * r - 2 }')" \
      "$(awk -v d="$video" -v r=$rate 'BEGIN { print d * r + 2 }')" ||
      fail "$extension: $frames frames in $video s at $rate fps"
    within "$audio" "$(awk -v d="$video" 'BEGIN { print d - 0.1 }')" "$(awk -v d="$video" 'BEGIN { print d + 0.1 }')" ||
      fail "$extension: audio lasts $audio s against $video s of video"
    local psnr
    psnr=$(ffmpeg -nostdin -v info -i "$file" -f rawvideo -pixel_format bgra -video_size ${width}x$height -i pattern.bgra \
      -lavfi "[0:v]format=rgb24[r];[1:v]format=rgb24[p];[r][p]psnr" -frames:v 1 -f null - 2>&1 |
      sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')
    [ -n "$psnr" ] && { [ "$psnr" = inf ] || within "$psnr" 30 1000; } ||
      fail "$extension: the first frame against the pattern: PSNR '$psnr' dB"
    echo "$extension: $frames frames, video $video s, audio $audio s, PSNR $psnr dB"
    if [ $extension = mkv ]; then
      local inspection
      inspection=$(windows kelvo-inspect.exe "$file" 2>&1)
      [[ $inspection == *"$file: matroska"*"video h264 ${width}x$height: $frames frames"*"audio aac 48000 Hz"* ]] ||
        fail "kelvo-inspect.exe reads $file as: $inspection"
    fi
  done
}

check_terminated() {
  for extension in mkv mp4; do
    local file=killed.$extension
    windows end_during.exe terminate "$file" 2 kelvo-record.exe --video testsrc --size 320x240 --audio sine \
      -o "$file" </dev/null >record.out 2>record.err || { fail "$extension: $(cat record.err)"; continue; }
    if [ ! -s "$file" ]; then
      fail "$extension: nothing at the output name after TerminateProcess ($(ls))"
      continue
    fi
    local frames
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$file" | head -1)
    # The file takes its name with its first second or so; two more followed.
    within "${frames:-0}" 30 100000 || fail "$extension: $frames frames readable after TerminateProcess"
    ffmpeg -nostdin -v error -xerror -i "$file" -f null - 2>decode.err ||
      fail "$extension: decoding the terminated file fails: $(head -3 decode.err)"
    echo "$extension: $frames frames readable after TerminateProcess"
  done
}

check_refused() {
  echo "an earlier recording" >taken.mkv
  local cases=(
    "2|no X11 display on Windows|--video x11 -o x11.mkv"
    "2|no configured plug-in offers this video encoder|--encoder ABCD -o encoder.mkv"
    "2|need a screen (--video screen)|--cursor draw -o draw.mkv"
    "3|taken.mkv exists; give -y|-o taken.mkv"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r expected message arguments <<<"$entry"
    # shellcheck disable=SC2086 # the arguments are words
    windows kelvo-record.exe --size 320x240 --seconds 1 $arguments </dev/null >record.out 2>record.err
    local status=$?
    [ $status -eq "$expected" ] || fail "$arguments: exit $status, not $expected: $(cat record.err)"
    grep -q "$message" record.err || fail "$arguments: the message is not '$message': $(cat record.err)"
  done
  ls ./*.mkv* | grep -v '^./taken.mkv$' && fail "a refused recording left files"
  [ "$(cat taken.mkv)" = "an earlier recording" ] || fail "the earlier file was changed"
  echo "refused: ${#cases[@]} command lines"
}

check_interrupted() {
  local file=interrupted.mkv
  # A Ctrl-C event on the console, two seconds after the recording has begun.
  # The console is a pseudo-terminal, which Wine makes a console of its own;
  # the helper hands back the program's exit code.
  local command
  command="$(printf '%q ' "$wine_run" "$bin/end_during.exe" ctrl-c $file 2 kelvo-record.exe --size 320x240 \
    --audio sine -o $file) >record.out 2>record.err"
  timeout 120 script -qec "$command" /dev/null </dev/null >/dev/null 2>&1
  local status=$?
  [ $status -eq 0 ] || fail "Ctrl-C: kelvo-record.exe exited $status: $(cat record.err)"
  grep -q "recorded .* to .*$file" record.out && grep -q "video frames:" record.out ||
    fail "Ctrl-C: no summary after the stop: $(cat record.out record.err)"
  [ -s "$file" ] || { fail "Ctrl-C: nothing at $file"; return; }
  local video audio
  video=$(stream_span "$file" v)
  audio=$(stream_span "$file" a)
  within "$video" 1.5 4 || fail "Ctrl-C: video lasts $video s, not the two before Ctrl-C"
  within "$audio" "$(awk -v d="$video" 'BEGIN { print d - 0.1 }')" "$(awk -v d="$video" 'BEGIN { print d + 0.1 }')" ||
    fail "Ctrl-C: audio lasts $audio s against $video s of video"
  echo "interrupted: video $video s, audio $audio s"
}

check_controlled() {
  local file=controlled.mkv
  (for _ in $(seq 300); do grep -q "recording to" record.err 2>/dev/null && break; sleep 0.1; done
   sleep 1; printf 'marker intro\n'; sleep 1; printf 'q\n'; sleep 1) |
    windows kelvo-record.exe --size 320x240 --audio none --seconds 20 -o $file >record.out 2>record.err
  local status=$?
  [ $status -eq 0 ] || { fail "q through a pipe: kelvo-record.exe exited $status: $(cat record.err)"; return; }
  grep -q "marker 1001 (intro)" record.err || fail "the marker is not confirmed: $(cat record.err)"
  grep -q '"kind":"mark".*\\"label\\":\\"intro\\"' $file.data.jsonl ||
    fail "the sidecar has no marker 'intro': $(cat $file.data.jsonl)"
  local video
  video=$(stream_span "$file" v)
  within "$video" 1.5 4 || fail "q through a pipe: video lasts $video s, not the two before q"
  echo "controlled: a marker and q through a pipe, video $video s"
}

# A private Xvfb of WIDTHxHEIGHT as $DISPLAY, and a Wine prefix of NAME: the
# desktop of a Wine server that started without this display (the other
# tests') cannot show windows on it.
start_screen() {
  exec 5>display.number
  Xvfb -displayfd 5 -screen 0 "$1x$2x24" -nolisten tcp >xvfb.log 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  for _ in $(seq 50); do [ -s display.number ] && break; sleep 0.1; done
  [ -s display.number ] || { fail "Xvfb did not start: $(cat xvfb.log)"; return 1; }
  export DISPLAY=:$(head -1 display.number)
  screen_prefix=$bin/../wineprefix-$3
  export KELVO_WINEPREFIX=$screen_prefix
}

check_screen() {
  local screen_width=640 screen_height=480
  start_screen $screen_width $screen_height screen || return
  # A window in the middle, left in place for the whole recording.
  windows colour_window.exe 200 120 240 160 20C040 30 ready >window.out 2>&1 &
  local window_pid=$!
  for _ in $(seq 300); do
    [ -e ready ] || ! kill -0 $window_pid 2>/dev/null && break
    sleep 0.1
  done
  [ -e ready ] || { fail "the window did not show: $(cat window.out)"; kill $window_pid; return; }
  # No --audio and no audio server: the screen alone, with a note.
  windows kelvo-record.exe --video screen --seconds 2 -o screen.mkv </dev/null >record.out 2>record.err
  local status=$?
  # The window alone, at 15 frames a second.
  windows kelvo-record.exe --video screen --crop 200,120,439,279 --rate 15 --audio none --seconds 2 -o window.mkv \
    </dev/null >crop.out 2>crop.err
  local crop_status=$?
  # A crop that reaches past the screen is refused before anything is written.
  windows kelvo-record.exe --video screen --crop 0,0,639,480 --audio none --seconds 1 -o outside.mkv \
    </dev/null >outside.out 2>outside.err
  local outside_status=$?
  [ $outside_status -eq 3 ] && grep -q -- "--crop lies outside the 640x480 screen" outside.err ||
    fail "a crop past the screen: exit $outside_status, $(cat outside.err)"
  ls outside.mkv* 2>/dev/null && fail "the refused crop left files"
  kill $window_pid 2>/dev/null
  wait $window_pid 2>/dev/null
  if [ $crop_status -ne 0 ]; then
    fail "kelvo-record.exe --video screen --crop exited $crop_status: $(cat crop.err)"
  else
    local crop_size crop_frames crop_span crop_pixel
    crop_size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 window.mkv)
    [ "$crop_size" = "240,160" ] || fail "the cropped recording is $crop_size, not the window's 240,160"
    crop_frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 window.mkv | head -1)
    crop_span=$(stream_span window.mkv v)
    within "$crop_frames" "$(awk -v d="$crop_span" 'BEGIN { print d * 15 - 2 }')" \
      "$(awk -v d="$crop_span" 'BEGIN { print d * 15 + 2 }')" || fail "--rate 15: $crop_frames frames in $crop_span s"
    crop_pixel=$(ffmpeg -nostdin -v error -sseof -0.5 -i window.mkv -frames:v 1 -vf "crop=2:2:119:79" -f rawvideo -pix_fmt rgb24 - |
      od -An -tu1 -N3 | awk '{ print $1, $2, $3 }')
    echo "$crop_pixel" | awk '{ exit !($1 >= 22 && $1 <= 42 && $2 >= 182 && $2 <= 202 && $3 >= 54 && $3 <= 74) }' ||
      fail "the middle of the cropped recording is RGB $crop_pixel, not 32 192 64"
    echo "screen --crop: $crop_size, $crop_frames frames in $crop_span s, middle $crop_pixel"
  fi
  [ $status -eq 0 ] || { fail "kelvo-record.exe --video screen exited $status: $(cat record.err)"; return; }
  grep -q "screen through GDI BitBlt" record.err || fail "the log of the screen method is missing: $(cat record.err)"
  grep -q "^kelvo-record: --audio default: .*: recording without audio" record.err ||
    fail "no note that the screen is recorded without audio: $(cat record.err)"
  [ -z "$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 screen.mkv)" ] ||
    fail "the screen recording without a capture device has an audio track"
  local size
  size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 screen.mkv)
  [ "$size" = "$screen_width,$screen_height" ] || fail "the screen recording is $size"
  # The last frame as RGB; the colour inside the window (away from its
  # edges, where chroma is shared) and the desktop outside it.
  ffmpeg -nostdin -v error -sseof -0.5 -i screen.mkv -frames:v 1 -f rawvideo -pix_fmt rgb24 frame.rgb ||
    { fail "no frame decoded from the screen recording"; return; }
  pixel() { od -An -tu1 -j $((($2 * screen_width + $1) * 3)) -N3 frame.rgb | awk '{ print $1, $2, $3 }'; }
  local inside outside
  for point in "320 200" "210 130" "430 270"; do
    inside=$(pixel $point)
    echo "$inside" | awk '{ exit !($1 >= 22 && $1 <= 42 && $2 >= 182 && $2 <= 202 && $3 >= 54 && $3 <= 74) }' ||
      fail "at ($point) inside the window the picture is RGB $inside, not 32 192 64"
  done
  outside=$(pixel 20 20)
  echo "$outside" | awk '{ exit ($1 >= 22 && $1 <= 42 && $2 >= 182 && $2 <= 202) }' ||
    fail "outside the window the picture has the window's colour too ($outside)"
  echo "screen: inside $inside, outside $outside"
}

# A PulseAudio server with private runtime and home folders whose default
# source is the monitor of a null sink (without rewinds: one with them
# renders its monitor in bursts) that plays a TONE_HZ sine.
start_tone() {
  local tone_hz=$1
  mkdir -m 700 pulse-run pulse-home
  cat >server.pa <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=kelvo_sink rate=48000 norewinds=1
set-default-sink kelvo_sink
set-default-source kelvo_sink.monitor
PA
  XDG_RUNTIME_DIR=$work/pulse-run HOME=$work/pulse-home pulseaudio -n -F server.pa --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr 2>pulse.log &
  pulse_pids+=($!)
  export PULSE_SERVER=unix:$work/pulse-run/pulse/native PULSE_RUNTIME_PATH=$work/pulse-run/pulse
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { fail "PulseAudio did not start: $(cat pulse.log)"; return 1; }
  python3 -c '
import math, struct, sys
rate, hz = 48000, int(sys.argv[1])
second = b"".join(struct.pack("<hh", v, v) for v in
                  (int(12000 * math.sin(2 * math.pi * hz * i / rate)) for i in range(rate)))
try:
    while True:
        sys.stdout.buffer.write(second)
except BrokenPipeError:
    pass
' "$tone_hz" | pacat --playback --raw --format=s16le --rate=48000 --channels=2 --latency-msec=50 &
  pulse_pids+=($!)
}

# The dominant frequency of a file's first audio track, from its zero
# crossings, in Hz.
tone_of() {
  ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -ac 1 -f s16le -acodec pcm_s16le - | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
samples = struct.unpack("<%dh" % (len(data) // 2), data)
# The middle of the recording, clear of a device that starts late.
middle = samples[len(samples) // 4 : 3 * len(samples) // 4]
crossings = sum(1 for a, b in zip(middle, middle[1:]) if a < 0 <= b)
print("%.1f" % (crossings * 48000 / max(len(middle), 1)))
'
}

check_devices() {
  local tone_hz=750 file=devices.mkv
  start_screen 640 480 devices || return
  start_tone $tone_hz || return
  windows kelvo-record.exe --list-audio </dev/null >list.out 2>list.err ||
    fail "--list-audio exited $?: $(cat list.err)"
  local device
  device=$(tr -d '\r' <list.out | sed -n 's/^"\(.*\)"  .*(default: --audio default)$/\1/p')
  [ -n "$device" ] || fail "--list-audio names no default device: $(cat list.out)"
  grep -q '^"Monitor of Null Output"' list.out || fail "--list-audio leaves out the null sink's monitor: $(cat list.out)"

  windows cursor_window.exe 100 80 400 300 ready move 30 >window.out 2>&1 &
  local window_pid=$!
  for _ in $(seq 300); do
    [ -e ready ] || ! kill -0 $window_pid 2>/dev/null && break
    sleep 0.1
  done
  [ -e ready ] || { fail "the cursor window did not show: $(cat window.out)"; kill $window_pid; return; }
  # No --audio: a screen recording takes the default input where there is one.
  windows kelvo-record.exe --video screen --cursor both --keys --seconds 3 -o $file </dev/null >record.out 2>record.err &
  local record_pid=$!
  for _ in $(seq 300); do grep -q "recording to" record.err 2>/dev/null && break; sleep 0.1; done
  sleep 1
  : >move
  wait $record_pid
  local status=$?
  kill $window_pid 2>/dev/null
  wait $window_pid 2>/dev/null
  [ $status -eq 0 ] || { fail "kelvo-record.exe --video screen exited $status: $(cat record.err)"; return; }

  local streams
  streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 $file | grep -v '^$' | tr '\n' ' ')
  [ "$streams" = "h264,video aac,audio " ] || fail "the screen recording holds '$streams', not video and the device's audio"
  local video audio tone
  video=$(stream_span $file v)
  audio=$(stream_span $file a)
  within "$video" 2.7 3.3 || fail "the screen recording's video lasts $video s"
  within "$audio" "$(awk -v d="$video" 'BEGIN { print d - 0.15 }')" "$(awk -v d="$video" 'BEGIN { print d + 0.15 }')" ||
    fail "the device's audio lasts $audio s against $video s of video"
  tone=$(tone_of $file)
  within "$tone" $((tone_hz - 10)) $((tone_hz + 10)) || fail "the recorded tone is $tone Hz, not $tone_hz"

  # The key the helper typed, through the keyboard hook.
  local keys
  keys=$(grep '"kind":"keyb"' $file.data.jsonl | grep -o '"text":"[^}]*}' | tr '\n' ' ')
  [[ $keys == *'\"event\":\"down\",\"key\":\"k\"'*'\"origin\":\"win32\"'*'\"event\":\"up\",\"key\":\"k\"'* ]] ||
    fail "the 'keyb' stream has not the K that was typed: $keys"
  # The cursor: at the first place, then at the second, the last item there.
  local places
  places=$(grep '"kind":"mice"' $file.data.jsonl | sed -n 's/.*"x":\(-\{0,1\}[0-9]*\),"y":\(-\{0,1\}[0-9]*\).*/\1,\2/p' | uniq | tr '\n' ' ')
  [[ $places == *"100,80 "*"400,300 " ]] || fail "the 'mice' stream went through '$places', not 100,80 then 400,300"
  # The last frame: the cursor's shape below and right of the hot spot, the
  # window's green where it was before and around it. (Wine keeps each
  # program's cursors to itself: the recorder draws its standard arrow for
  # the helper's square, at the same place.)
  ffmpeg -nostdin -v error -sseof -0.3 -i $file -frames:v 1 -f rawvideo -pix_fmt rgb24 frame.rgb ||
    { fail "no frame decoded from the screen recording"; return; }
  # Pixels of a 12x16 box at (X, Y) that are not the window's green.
  not_green() {
    python3 -c '
import sys
x0, y0 = int(sys.argv[1]), int(sys.argv[2])
frame = open("frame.rgb", "rb").read()
count = 0
for y in range(y0, y0 + 16):
    for x in range(x0, x0 + 12):
        r, g, b = frame[(y * 640 + x) * 3 : (y * 640 + x) * 3 + 3]
        count += not (g >= 170 and r < 60 and b < 90)
print(count)
' "$1" "$2"
  }
  local drawn before beside
  drawn=$(not_green 400 300)
  before=$(not_green 100 80)
  beside=$(not_green 420 320)
  [ "$drawn" -ge 20 ] || fail "the cursor at (400,300) is not drawn: $drawn of 192 pixels there are not green"
  [ "$before" -eq 0 ] && [ "$beside" -eq 0 ] ||
    fail "away from the cursor $before (where it was) and $beside (beside it) pixels are not green"
  # The audio server goes away during a recording: the track ends there
  # with a warning, the recording goes on.
  windows kelvo-record.exe --video testsrc --size 320x240 --audio default --seconds 5 -o lost.mkv \
    </dev/null >lost.out 2>lost.err &
  local lost_pid=$!
  for _ in $(seq 300); do grep -q "recording to" lost.err 2>/dev/null && break; sleep 0.1; done
  sleep 1
  local pid
  for pid in "${pulse_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait $lost_pid
  local lost_status=$?
  [ $lost_status -eq 0 ] || fail "a recording whose audio server went away exited $lost_status: $(cat lost.err)"
  grep -q "warning: the track 'audio: $device' ends at" lost.err ||
    fail "no warning that the device's track ended: $(cat lost.err)"
  local lost_video lost_audio
  lost_video=$(stream_span lost.mkv v)
  lost_audio=$(stream_span lost.mkv a)
  within "$lost_video" 4.7 5.3 || fail "after the audio went away the video lasts $lost_video s, not 5"
  within "$lost_audio" 0.5 4 || fail "the audio of the lost device lasts $lost_audio s"
  echo "devices: '$device', video $video s, audio $audio s at $tone Hz; cursor $places; $drawn pixels drawn;" \
    "lost device: audio $lost_audio s of $lost_video s"
}

case $case_name in
  containers) check_containers ;;
  terminated) check_terminated ;;
  refused) check_refused ;;
  interrupted) check_interrupted ;;
  controlled) check_controlled ;;
  screen) check_screen ;;
  devices) check_devices ;;
  *) fail "no case '$case_name'" ;;
esac
[ $failures -eq 0 ]
