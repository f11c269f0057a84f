// kelvo-record's command line: what to record, where, and for how long.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/records.h"

namespace kelvo::record {

// kWayland: the desktop's screen share through its screen-cast portal.
enum class VideoSource { kTestPattern, kX11, kPassthrough, kNone, kWayland };
// kDevices: the PulseAudio sources in audioDevices, one track each;
// kDesktopDefault: the default input when a PulseAudio server answers, else none.
enum class AudioSource { kSine, kNone, kDevices, kDesktopDefault };

// Wall-clock seconds since the start; resumeAt is absent for a pause that lasts to the end.
struct PauseWindow {
  double pauseAt = 0.0;
  std::optional<double> resumeAt;
};

struct RecordOptions {
  VideoSource video = VideoSource::kTestPattern;
  std::optional<uint32_t> videoFormat;  // test pattern: fixed format; else it follows the engine
  int width = 1280;
  int height = 720;
  double frameRate = 30.0;
  std::optional<CropRect> crop;
  int outputWidth = -1;  // -1: the source's (or the crop's) size
  int outputHeight = -1;
  std::string display;      // empty: $DISPLAY
  std::string window;       // x11: one window, by id or name
  std::string monitor;      // x11: one RandR monitor, by number or name
  bool cursor = false;      // the 'mice' stream
  bool drawCursor = false;  // the cursor drawn into the picture (x11)
  bool keys = false;
  bool markers = false;               // --markers: the recording may consist of markers alone
  std::optional<double> markerEvery;  // seconds between scripted markers
  bool push = false;
  std::string passthroughFile;

  AudioSource audio = AudioSource::kSine;
  std::vector<std::string> audioDevices;  // "default", "monitor" or source names
  uint32_t audioEncoder = 0x20434141;     // 'AAC '
  int sampleRate = 48000;
  int channels = 2;

  std::string output;
  // Live output: -o is an rtmp:// or srt:// address or a .m3u8 playlist;
  // alsoRecord, when given, the local file recorded beside it.
  std::string alsoRecord;
  bool overwrite = false;  // -y: an existing regular file at the output path may be replaced
  int32_t muxerType = 1;
  uint32_t encoder = 0x34363243;  // 'C264'
  int32_t encoderSpeed = 0;       // --preset: 0 the encoder's default, 1 ultrafast .. 6 medium
  // Rate control of a software encoder; absent: the encoder's own choice.
  std::optional<double> quality;          // --crf
  std::optional<int32_t> bitRateKbps;     // --bitrate
  std::optional<int32_t> maxRateKbps;     // --maxrate
  std::optional<int32_t> bufferKbits;     // --bufsize
  std::optional<double> keyframeSeconds;  // --keyint
  // Split recordings: a new part at the first key frame past either limit
  // (--segment-time seconds, --segment-size megabytes of 10^6 bytes).
  std::optional<double> segmentSeconds;
  std::optional<double> segmentMegabytes;
  std::optional<double> seconds;
  std::vector<PauseWindow> pauses;
  bool quiet = false;
  double statusInterval = 5.0;  // seconds between plain status lines when not on a terminal
};

struct ParsedCommandLine {
  enum class Action {
    kRecord,
    kHelp,
    kInspect,
    kListAudio,
    kListMonitors,
    kListWindows,
    kError
  } action = Action::kError;
  RecordOptions options;
  std::string inspectPath;
  std::optional<int32_t> format;  // --format, over the extension
  bool audioGiven = false;
  bool videoGiven = false;
  bool screenAsked = false;  // --video screen: x11 or wayland, by the session
  std::string error;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);
// The screen of this session: the Wayland desktop's when one runs
// (waylandDisplay set and not empty) and no X display was asked for, else X11's.
VideoSource ScreenSourceFor(bool displayGiven, const char* waylandDisplay);
// The muxer type a file name's extension names (1 mkv, 2 mp4, 3 ts), or none.
std::optional<int32_t> MuxerTypeForPath(std::string_view path);
std::optional<int32_t> MuxerTypeForFormat(std::string_view format);
// The name of a recording made without -o: "kelvo-YYYYmmdd-HHMMSS.mkv" at
// the local time, with the extension of the muxer type.
std::string DefaultOutputName(int32_t muxerType, std::time_t now);
const char* UsageText();
// The file that a recording writes first: the output path, or the first
// part of a split recording.
std::string FirstOutputFile(const RecordOptions& options);

}  // namespace kelvo::record
