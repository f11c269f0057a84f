/*
 * Turns the command line into a ParsedCommandLine in two passes. The first walks the arguments in
 * order and hands each to the cursor parser, the flag setter or a table of setters, which check
 * one value at a time. The second runs only for a recording: it fills in defaults that depend on
 * several options and refuses combinations that cannot work. Any refusal is thrown as a Failure
 * and caught in ParseCommandLine, which turns it into the error action, so callers see a result
 * and not that exception.
 */
#include "record_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "host_system.h"
#include "kelvo/encoder_request.h"
#include "kelvo/identifiers.h"
#include "kelvo/segment_names.h"
#include "live_destination.h"
#include "live_target.h"
#include "pixel_format.h"
#include "platform_options.h"
#include "utf16_text.h"

namespace kelvo::record {

namespace {

using Arguments = std::vector<std::string_view>;

// Carries a refusal from any depth of the parsing to the one catch in ParseCommandLine. It does
// not derive from std::exception, so a handler for that type would miss it.
class Failure {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

std::string Text(std::string_view view) { return std::string(view); }

// Reads the whole text or refuses it; the range is left to the caller.
double ParseNumber(std::string_view option, std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text such as "30fps", and isfinite refuses "inf" and "nan",
  // which from_chars accepts as numbers and which would upset later comparisons.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw Failure(Text(option) + ": '" + Text(text) + "' is not a number");
  }
  return value;
}

// Refuses an empty text, a fraction such as "1.5", where parsing stops at the point, and a number
// too large for int, which from_chars reports as an error.
int ParseInteger(std::string_view option, std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw Failure(Text(option) + ": '" + Text(text) + "' is not a whole number");
  }
  return value;
}

// Returns views into the text, and one part more than there are separators: "1,,2" gives "1", ""
// and "2", and an empty text gives one empty part. Callers can therefore check the shape by the
// number of parts, and an empty part fails later as a number.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (true) {
    const size_t end = text.find(separator, begin);
    // Without a further separator end is npos, and substr cuts the oversized length at the end of
    // the text.
    parts.push_back(text.substr(begin, end - begin));
    if (end == std::string_view::npos) return parts;
    begin = end + 1;
  }
}

// Shared by --size and --scale. "1280x720" splits into two parts; "1280x720x1" gives three and is
// refused. Both outputs are written before the range test, so they may hold refused values when
// this throws.
void ParseSize(std::string_view option, std::string_view text, int& width, int& height) {
  const auto parts = Split(text, 'x');
  if (parts.size() != 2) throw Failure(Text(option) + ": '" + Text(text) + "' is not WIDTHxHEIGHT");
  width = ParseInteger(option, parts[0]);
  height = ParseInteger(option, parts[1]);
  if (width < 2 || height < 2 || width > 8192 || height > 8192 || width % 2 || height % 2) {
    throw Failure(Text(option) + ": width and height must be even, from 2 to 8192");
  }
}

// The edges are inclusive, so 0,0,639,479 is a rectangle of 640 by 480. Whether it fits the
// picture is tested in Check, since --size may come later.
CropRect ParseCrop(std::string_view option, std::string_view text) {
  const auto parts = Split(text, ',');
  if (parts.size() != 4) throw Failure(Text(option) + ": '" + Text(text) + "' is not LEFT,TOP,RIGHT,BOTTOM");
  CropRect rect{ParseInteger(option, parts[0]), ParseInteger(option, parts[1]), ParseInteger(option, parts[2]),
                ParseInteger(option, parts[3])};
  // RIGHT equal to LEFT is refused too, so the smallest rectangle, such as 0,0,1,1, is two pixels
  // each way.
  if (rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top) {
    throw Failure(Text(option) + ": the rectangle needs 0 <= LEFT < RIGHT and 0 <= TOP < BOTTOM (both inclusive)");
  }
  return rect;
}

// The upper limit comes from the caller, because the rates and the buffer size have different
// ones.
int32_t ParseKbits(std::string_view option, std::string_view text, int32_t most) {
  const int value = ParseInteger(option, text);
  if (value < 1 || value > most) throw Failure(Text(option) + ": from 1 to " + std::to_string(most));
  return value;
}

uint32_t ParseCode(std::string_view option, std::string_view text) {
  const auto code = host::ParseFourcc(text);
  if (!code) throw Failure(Text(option) + ": '" + Text(text) + "' is not a four-character code");
  return *code;
}

// The options that take a value, and what each does with it.
using Setter = std::function<void(ParsedCommandLine&, std::string_view option, std::string_view value)>;

// The table is built on the first call and then shared. Its keys are views of string literals,
// which last as long as the program. A setter may rely only on options that stood earlier on the
// command line; rules that need the full set belong in Check.
const std::map<std::string_view, Setter>& ValueOptions() {
  static const std::map<std::string_view, Setter> options = {
      {"--video",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         // Remembered because Check has to tell a test pattern that was asked for from the default
         // one, which --window and --monitor may replace.
         p.videoGiven = true;
         if (v == "testsrc") p.options.video = VideoSource::kTestPattern;
         else if (v == "x11") p.options.video = VideoSource::kX11;
         else if (v == "wayland") p.options.video = VideoSource::kWayland;
         else if (v == "screen") p.screenAsked = true;
         else if (v == "none") p.options.video = VideoSource::kNone;
         else throw Failure(Text(o) + ": '" + Text(v) + "' is none of testsrc, screen, x11, wayland, none");
         // The last --video wins: a later "testsrc" cancels an earlier "screen". The screen itself
         // is chosen in Check, once it is known whether --display was given.
         if (v != "screen") p.screenAsked = false;
       }},
      {"--video-format",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         const uint32_t code = ParseCode(o, v);
         // The names in the message are written out by hand, so a change to the table calls for
         // the same change there.
         const auto& table = host::ConversionTableFormats();
         if (std::none_of(table.begin(), table.end(), [&](const auto& f) { return f.fourcc == code; })) {
           throw Failure(Text(o) + ": '" + Text(v) + "' is none of UYVY YUY2 yuv2 YV12 RGBA ARGB ABGR RGB NV12");
         }
         p.options.videoFormat = code;
       }},
      {"--size", [](ParsedCommandLine& p, std::string_view o,
                    std::string_view v) { ParseSize(o, v, p.options.width, p.options.height); }},
      {"--scale", [](ParsedCommandLine& p, std::string_view o,
                     std::string_view v) { ParseSize(o, v, p.options.outputWidth, p.options.outputHeight); }},
      {"--rate",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.frameRate = ParseNumber(o, v);
         if (p.options.frameRate < 1.0 || p.options.frameRate > 240.0) throw Failure(Text(o) + ": from 1 to 240");
       }},
      {"--crop", [](ParsedCommandLine& p, std::string_view o, std::string_view v) { p.options.crop = ParseCrop(o, v); }},
      {"--display", [](ParsedCommandLine& p, std::string_view, std::string_view v) { p.options.display = Text(v); }},
      {"--window", [](ParsedCommandLine& p, std::string_view, std::string_view v) { p.options.window = Text(v); }},
      {"--monitor", [](ParsedCommandLine& p, std::string_view, std::string_view v) { p.options.monitor = Text(v); }},
      {"--passthrough",
       [](ParsedCommandLine& p, std::string_view, std::string_view v) {
         // The file takes the place of the video source, so no --video is needed with it.
         p.options.passthroughFile = Text(v);
         p.options.video = VideoSource::kPassthrough;
       }},
      {"--audio",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         // Any other word is taken as the name of a source, including "default" and "monitor".
         const bool device = v != "sine" && v != "none";
         // A repeat is accepted only when this value and the ones before it are all devices:
         // "default" then "monitor" gives two entries, while "sine" then "default" or "default"
         // then "none" is refused.
         if (p.audioGiven && (!device || p.options.audio != AudioSource::kDevices)) {
           throw Failure(Text(o) + " " + Text(v) + ": only PulseAudio sources (default, monitor, names) may be repeated");
         }
         if (v.empty()) throw Failure(Text(o) + ": needs sine, none, default, monitor or a source name");
         p.audioGiven = true;
         if (v == "sine") p.options.audio = AudioSource::kSine;
         else if (v == "none") p.options.audio = AudioSource::kNone;
         else {
           p.options.audio = AudioSource::kDevices;
           p.options.audioDevices.push_back(Text(v));
         }
       }},
      {"--audio-encoder",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         // A code has four characters, so the three-letter names are padded with a space; the
         // padded spelling is accepted as well.
         if (v == "AAC" || v == "AAC ") p.options.audioEncoder = MakeFourcc("AAC ");
         else if (v == "PCM" || v == "PCM ") p.options.audioEncoder = MakeFourcc("PCM ");
         else throw Failure(Text(o) + ": '" + Text(v) + "' is neither AAC nor PCM");
       }},
      {"--sample-rate",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.sampleRate = ParseInteger(o, v);
         if (p.options.sampleRate < 8000 || p.options.sampleRate > 192000) throw Failure(Text(o) + ": from 8000 to 192000");
       }},
      {"--channels",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.channels = ParseInteger(o, v);
         if (p.options.channels < 1 || p.options.channels > 8) throw Failure(Text(o) + ": from 1 to 8");
       }},
      {"-o", [](ParsedCommandLine& p, std::string_view, std::string_view v) { p.options.output = Text(v); }},
      // Live output: -o may be an address or a playlist, with a local file beside it.
      {"--also-record",
       [](ParsedCommandLine& p, std::string_view, std::string_view v) { p.options.alsoRecord = Text(v); }},
      {"--format",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         // Kept apart from options.muxerType, so that Check can tell a given format from one
         // derived from the path.
         const auto type = MuxerTypeForFormat(v);
         if (!type) throw Failure(Text(o) + ": '" + Text(v) + "' is none of mkv, mp4, ts");
         p.format = *type;
       }},
      {"--encoder", [](ParsedCommandLine& p, std::string_view o,
                       std::string_view v) { p.options.encoder = ParseCode(o, v); }},
      {"--preset",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         static constexpr std::string_view kPresets[] = {"default", "ultrafast", "superfast", "veryfast",
                                                         "faster",  "fast",      "medium"};
         // The position in the list is the value stored: "default" is 0, "ultrafast" 1 and
         // "medium" 6. Reordering the names would change what each one selects, and a new name
         // needs a higher loop bound.
         for (int32_t i = 0; i < 7; ++i) {
           if (v == kPresets[i]) {
             p.options.encoderSpeed = i;
             return;
           }
         }
         throw Failure(Text(o) + ": '" + Text(v) + "' is none of ultrafast, superfast, veryfast, faster, fast, medium");
       }},
      // Rate control of the software encoders (carried at settings head offset 44 on).
      {"--crf",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         // Stored before the test; a refused value stays in the options but the parse ends as an
         // error.
         p.options.quality = ParseNumber(o, v);
         if (*p.options.quality < 0.0 || *p.options.quality > static_cast<double>(kMaxQuality)) throw Failure(Text(o) + ": from 0 to 51");
       }},
      {"--bitrate", [](ParsedCommandLine& p, std::string_view o,
                       std::string_view v) { p.options.bitRateKbps = ParseKbits(o, v, kMaxBitRateKbps); }},
      {"--maxrate", [](ParsedCommandLine& p, std::string_view o,
                       std::string_view v) { p.options.maxRateKbps = ParseKbits(o, v, kMaxBitRateKbps); }},
      {"--bufsize", [](ParsedCommandLine& p, std::string_view o,
                       std::string_view v) { p.options.bufferKbits = ParseKbits(o, v, kMaxVbvBufferKbits); }},
      {"--keyint",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.keyframeSeconds = ParseNumber(o, v);
         // The limits are kept in milliseconds while the option is in seconds, hence the division.
         if (*p.options.keyframeSeconds < kMinKeyframeMs / 1000.0 || *p.options.keyframeSeconds > kMaxKeyframeMs / 1000.0) {
           throw Failure(Text(o) + ": from 0.1 to 600 seconds");
         }
       }},
      // Split recordings.
      {"--segment-time",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.segmentSeconds = ParseNumber(o, v);
         if (*p.options.segmentSeconds < 0.5 || *p.options.segmentSeconds > 86400.0) {
           throw Failure(Text(o) + ": from 0.5 to 86400 seconds");
         }
       }},
      {"--segment-size",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.segmentMegabytes = ParseNumber(o, v);
         if (*p.options.segmentMegabytes < 0.1 || *p.options.segmentMegabytes > 1e6) {
           throw Failure(Text(o) + ": from 0.1 to 1000000 megabytes");
         }
       }},
      {"--seconds",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.seconds = ParseNumber(o, v);
         if (*p.options.seconds <= 0.0) throw Failure(Text(o) + ": must be above 0");
       }},
      {"--pause-at",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         auto& pauses = p.options.pauses;
         // Keeps the list in a form where only the last pause may lack its resume. The time test
         // below relies on this when it reads the resume of the pause before.
         if (!pauses.empty() && !pauses.back().resumeAt) throw Failure(Text(o) + ": the pause before has no --resume-at");
         const double at = ParseNumber(o, v);
         // Equal times are refused: after a pause at 5 and a resume at 8, the next pause has to
         // lie above 8.
         if (at < 0.0 || (!pauses.empty() && at <= *pauses.back().resumeAt)) {
           throw Failure(Text(o) + " " + Text(v) + ": pauses must come in time order, after the resume before");
         }
         pauses.push_back({at, std::nullopt});
       }},
      {"--resume-at",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         auto& pauses = p.options.pauses;
         // Refused when there is no pause yet or the last one already has its resume, so each
         // resume belongs to exactly one pause.
         if (pauses.empty() || pauses.back().resumeAt) throw Failure(Text(o) + ": needs a --pause-at before it");
         const double at = ParseNumber(o, v);
         if (at <= pauses.back().pauseAt) throw Failure(Text(o) + " " + Text(v) + ": must come after its --pause-at");
         pauses.back().resumeAt = at;
       }},
      {"--marker-every",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.markerEvery = ParseNumber(o, v);
         if (*p.options.markerEvery < 0.01) throw Failure(Text(o) + ": at least 0.01 s");
         // An interval turns the marker stream on by itself, so --marker-every without --markers
         // also counts as something to record.
         p.options.markers = true;
       }},
      {"--status-interval",
       [](ParsedCommandLine& p, std::string_view o, std::string_view v) {
         p.options.statusInterval = ParseNumber(o, v);
         if (p.options.statusInterval <= 0.0) throw Failure(Text(o) + ": must be above 0");
       }},
      {"--inspect",
       [](ParsedCommandLine& p, std::string_view, std::string_view v) {
         p.inspectPath = Text(v);
         // The walk goes on after this, so a bad argument later on the line still turns the result
         // into an error.
         p.action = ParsedCommandLine::Action::kInspect;
       }},
  };
  return options;
}

// Returns false and leaves the options alone for a word it does not know, which the caller then
// looks up among the options with values. Flags are matched whole, so "--quiet=1" is not one and
// ends as an unknown option.
bool SetFlag(RecordOptions& options, std::string_view flag) {
  if (flag == "--keys")
    options.keys = true;
  else if (flag == "--markers")
    options.markers = true;
  else if (flag == "--push")
    options.push = true;
  else if (flag == "--quiet" || flag == "-q")
    options.quiet = true;
  else if (flag == "--overwrite" || flag == "-y")
    options.overwrite = true;
  else
    return false;
  return true;
}

// --cursor draw|stream|both, --cursor alone (the stream, drawn as the
// source's default says) and --no-cursor. Returns the arguments it used.
struct CursorChoice {
  // These tell whether the command line settled each half of the cursor setting. Check fills in a
  // default only for a half that is still open, which depends on the video source.
  bool streamGiven = false;
  bool drawGiven = false;
};

// Starts at arguments[i], which the caller has found to be a cursor option. The result is 2 when
// the mode was a separate word and 1 otherwise.
size_t ParseCursor(const Arguments& arguments, size_t i, RecordOptions& options, CursorChoice& choice) {
  const std::string_view argument = arguments[i];
  if (argument == "--no-cursor") {
    options.cursor = options.drawCursor = false;
    choice.streamGiven = choice.drawGiven = true;
    return 1;
  }
  std::string_view mode;
  size_t used = 1;
  if (argument.starts_with("--cursor=")) {
    // Nine is the length of "--cursor=". An empty mode after it is refused below, unlike a bare
    // --cursor.
    mode = argument.substr(9);
  } else if (i + 1 < arguments.size() &&
             (arguments[i + 1] == "draw" || arguments[i + 1] == "stream" || arguments[i + 1] == "both")) {
    mode = arguments[i + 1];
    used = 2;
  }
  // A bare --cursor is followed by nothing or by some other word, which is left for the main loop:
  // "--cursor -y" turns the stream on and -y is then read as a flag. Only the stream half is
  // settled here.
  if (mode.empty() && argument == "--cursor") {
    options.cursor = choice.streamGiven = true;
    return used;
  }
  if (mode != "draw" && mode != "stream" && mode != "both") {
    throw Failure("--cursor: '" + Text(mode) + "' is none of draw, stream, both");
  }
  // Each half is excluded by the other's name: "draw" gives no stream but a drawn cursor, "stream"
  // the reverse, and "both" turns on the two.
  options.cursor = mode != "draw";
  options.drawCursor = mode != "stream";
  choice.streamGiven = choice.drawGiven = true;
  return used;
}

// The engine takes the path as Unicode text: a name that is not UTF-8
// would reach the disk with U+FFFD in place of its bad bytes.
void CheckPathText(const RecordOptions& o) {
  if (!o.output.empty() && !IsValidUtf8(o.output)) {
    // The bad bytes are escaped so that the message itself is readable text.
    throw Failure("-o: the path '" + EscapeInvalidUtf8(o.output) +
                  "' is not valid UTF-8; the recording needs a name the engine can take as text");
  }
}

// Looks only at which values are present and how they compare; their ranges were tested as they
// were read. A cap equal to the average is accepted, and so is --crf together with --maxrate.
void CheckRateControl(const RecordOptions& o) {
  if (o.quality && o.bitRateKbps) throw Failure("--crf and --bitrate exclude each other");
  if (o.maxRateKbps && o.bitRateKbps && *o.maxRateKbps < *o.bitRateKbps) {
    throw Failure("--maxrate lies below --bitrate");
  }
  // A buffer size only says over what span a rate is measured, so it means nothing without a rate.
  if (o.bufferKbits && !o.maxRateKbps && !o.bitRateKbps) throw Failure("--bufsize needs --maxrate or --bitrate");
}

// Rules that involve several options.
// --window and --monitor pick a part of the X screen: they mean --video x11.
void CheckScreenPart(ParsedCommandLine& parsed) {
  // Has to run after "screen" has been resolved, because it looks at the final source: in a
  // Wayland session without --display, "--video screen --window NAME" has become Wayland by now
  // and is refused.
  RecordOptions& o = parsed.options;
  if (o.window.empty() && o.monitor.empty()) return;
  if (!o.window.empty() && !o.monitor.empty()) throw Failure("--window and --monitor exclude each other");
  // Only the default source is replaced. With "--video testsrc" spelled out, the pattern stays and
  // the test below refuses the combination.
  if (o.video == VideoSource::kTestPattern && !parsed.videoGiven) o.video = VideoSource::kX11;
  if (o.video != VideoSource::kX11) {
    throw Failure(o.window.empty() ? "--monitor needs --video x11" : "--window needs --video x11");
  }
}

// The order matters: first the video source, then the audio, container and cursor defaults that
// depend on it, then the live rules, and last the refusals, which compare settled values. A new
// default belongs before the first test that reads it.
void Check(ParsedCommandLine& parsed, const CursorChoice& cursor) {
  RecordOptions& o = parsed.options;
  if (parsed.screenAsked) o.video = ScreenSourceFor(!o.display.empty(), std::getenv("WAYLAND_DISPLAY"));
  CheckScreenPart(parsed);
  const bool screen = o.video == VideoSource::kX11 || o.video == VideoSource::kWayland;
  // Without --audio, a screen recording asks for the desktop's input; "--audio none" counts as
  // given and stays off.
  if (!parsed.audioGiven && screen) o.audio = AudioSource::kDesktopDefault;
  // Filled in before the container is chosen, so the made-up name takes the same route as a given
  // one. Without --format the name ends in .mkv.
  if (o.output.empty()) o.output = DefaultOutputName(parsed.format.value_or(1), std::time(nullptr));
  // The scheme test also catches addresses that are no live output, so that CheckLiveOutput can
  // refuse them by their scheme instead of the message here complaining about an extension.
  if (IsLiveOutput(o) || broker::mux::HasUrlScheme(o.output)) {
    // the container follows the protocol or the --also-record file: CheckLiveOutput
  } else if (parsed.format) {
    // --format beats the extension: "-o take.mkv --format mp4" writes MP4 under that name.
    o.muxerType = *parsed.format;
  } else if (const auto type = MuxerTypeForPath(o.output)) {
    o.muxerType = *type;
  } else {
    throw Failure("cannot tell the container from '" + o.output + "': use .mkv, .mp4 or .ts, or --format");
  }
  // Only X11 gets the stream unasked. The test pattern has one only on request, and Wayland is
  // refused one below.
  if (!cursor.streamGiven) o.cursor = o.video == VideoSource::kX11;
  if (!cursor.drawGiven) o.drawCursor = screen;
  // Called after the cursor defaults are set, and told whether the stream was asked for, since
  // o.cursor alone no longer shows that. It comes before the MPEG-TS tests because it may change
  // the muxer type they read.
  if (const auto refusal = CheckLiveOutput(o, parsed.format, cursor.streamGiven)) throw Failure(*refusal);
  // A live output runs on as one stream; only a file alone is split into parts.
  if ((o.segmentSeconds || o.segmentMegabytes) && IsLiveOutput(o)) {
    throw Failure(
        "--segment-time and --segment-size split a file; a live output (-o address or playlist) is not split");
  }
  // The default draws only on a screen, so this can only be met by an explicit draw or both.
  if (o.drawCursor && !screen) {
    throw Failure("--cursor draw and both need a screen (--video " + std::string(ScreenVideoNames()) + ")");
  }
  // The portal draws the pointer into the frames; it reports no positions of its own.
  if (o.cursor && o.video == VideoSource::kWayland) {
    // The default for Wayland is no stream, so only an explicit request for one ends here.
    throw Failure("--video wayland has no cursor stream: use --cursor draw or --no-cursor");
  }
  if (o.videoFormat && o.video != VideoSource::kTestPattern) throw Failure("--video-format is for --video testsrc");
  if (o.push && o.video != VideoSource::kTestPattern) throw Failure("--push needs --video testsrc");
  // YV12 is let through; any other format given with --push is refused.
  if (o.push && o.videoFormat && *o.videoFormat != fourcc::kYV12) {
    throw Failure("--push: the push set-up chooses the format itself; leave out --video-format");
  }
  if (o.cursor && o.video == VideoSource::kNone) throw Failure("--cursor needs a video stream");
  // The cursor is not counted, as a cursor stream without video was refused just above. Markers
  // count only when switched on, although the usage text says that SIGUSR1 can add one at any
  // time.
  if (o.video == VideoSource::kNone && o.audio == AudioSource::kNone && !o.keys && !o.markers) {
    throw Failure("nothing to record: every stream is off");
  }
  // This leaves out a passthrough file and a recording without video.
  if (o.crop && o.video != VideoSource::kTestPattern && !screen) {
    throw Failure("--crop needs --video testsrc, " + std::string(ScreenVideoNames()));
  }
  // The edges are inclusive, so a picture 1280 wide takes RIGHT up to 1279 and refuses 1280. For a
  // screen the size is not known while parsing, so no such test is made here.
  if (o.crop && o.video == VideoSource::kTestPattern && (o.crop->right >= o.width || o.crop->bottom >= o.height)) {
    throw Failure("--crop lies outside the " + std::to_string(o.width) + "x" + std::to_string(o.height) + " picture");
  }
  // Type 3 is MPEG-TS, see MuxerTypeForFormat. The encoder is ignored when there is no video for
  // it to encode.
  if (o.muxerType == 3 && o.video != VideoSource::kNone && o.encoder == fourcc::kSoftwareAv1) {
    throw Failure("MPEG-TS carries no AV1 here: use .mkv or .mp4 for --encoder CAV1");
  }
  // The desktop's default input counts as audio here, even though it may turn out that there is
  // none.
  if (o.muxerType == 3 && o.audio != AudioSource::kNone && o.audioEncoder == MakeFourcc("PCM ")) {
    throw Failure("MPEG-TS carries no PCM audio: use --audio-encoder AAC or another container");
  }
  CheckRateControl(o);
  // Without --seconds the end is unknown and any pause time is accepted. With "--seconds 10" a
  // pause at 9.5 passes and one at 10 is refused, since it could not take effect before the end.
  if (o.seconds) {
    for (const PauseWindow& pause : o.pauses) {
      if (pause.pauseAt >= *o.seconds) throw Failure("--pause-at lies at or after the end (--seconds)");
    }
  }
}

}  // namespace

// The numbers are the muxer types used throughout: 1 Matroska, 2 MP4, 3 MPEG-TS. DefaultOutputName
// and the tests in Check repeat them, so they have to change together. The match is
// case-sensitive, so "--format MKV" is refused.
std::optional<int32_t> MuxerTypeForFormat(std::string_view format) {
  if (format == "mkv" || format == "matroska") return 1;
  if (format == "mp4") return 2;
  if (format == "ts" || format == "mpegts") return 3;
  return std::nullopt;
}

// Uses local time to the second, so two calls within one second give the same name. Any type other
// than 2 and 3 gets the mkv extension.
std::string DefaultOutputName(int32_t muxerType, std::time_t now) {
  const std::tm local = LocalTime(now);
  // The stamp takes 15 characters and a terminating zero, well within the 32.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const char* extension = muxerType == 2 ? "mp4" : muxerType == 3 ? "ts" : "mkv";
  return std::string("kelvo-") + stamp + "." + extension;
}

// Goes by the extension alone, in any case: "clip.MP4" gives 2. An unknown or empty extension
// gives nothing, and Check then asks for --format.
std::optional<int32_t> MuxerTypeForPath(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "takes.v2/clip" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  // The parameter is unsigned char because tolower is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // These two are known as extensions only; --format does not take them.
  if (extension == "m2ts" || extension == "mts") return 3;
  return MuxerTypeForFormat(extension);
}

// Reads from left to right, so a later value replaces an earlier one for most options. The order
// of the tests in the loop is part of the grammar: cursor options come before the table because
// their value is optional, and flags before it because they have none.
ParsedCommandLine ParseCommandLine(const Arguments& arguments) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::kRecord;
  CursorChoice cursor;
  try {
    for (size_t i = 0; i < arguments.size(); ++i) {
      std::string_view argument = arguments[i];
      // Returns at once: the rest of the line is not read, but a mistake before this point has
      // already been reported.
      if (argument == "--help" || argument == "-h") {
        parsed.action = ParsedCommandLine::Action::kHelp;
        return parsed;
      }
      if (argument == "--list-audio") {
        parsed.action = ParsedCommandLine::Action::kListAudio;
        return parsed;
      }
      if (argument == "--list-monitors" || argument == "--list-windows") {
        parsed.action = argument == "--list-monitors" ? ParsedCommandLine::Action::kListMonitors
                                                      : ParsedCommandLine::Action::kListWindows;
        // Goes on reading, unlike --list-audio, so that a --display further along still counts.
        continue;
      }
      if (argument == "--cursor" || argument == "--no-cursor" || argument.starts_with("--cursor=")) {
        // The loop adds one itself, so only the extra words are added here: 1 for "--cursor draw",
        // 0 for "--cursor".
        i += ParseCursor(arguments, i, parsed.options, cursor) - 1;
        continue;
      }
      if (SetFlag(parsed.options, argument)) continue;
      std::string_view value;
      const size_t equals = argument.find('=');
      // The first equals sign splits, so "--window=a=b" has the value "a=b". A short option is not
      // split: "-o=x" stays whole, is not in the table and is refused as unknown.
      if (argument.starts_with("--") && equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
      }
      const auto option = ValueOptions().find(argument);
      if (option == ValueOptions().end()) {
        throw Failure(argument.starts_with("-") ? "unknown option " + Text(argument)
                                                : "unexpected argument '" + Text(argument) + "'");
      }
      // No table name contains an equals sign, so one that was found here has already supplied the
      // value, even an empty one. Otherwise the next word is taken whatever it looks like: "--crf
      // -1" gets as far as the range test.
      if (equals == std::string_view::npos) {
        if (i + 1 >= arguments.size()) throw Failure(Text(argument) + " needs a value");
        value = arguments[++i];
      }
      // Asked before the setter runs, so the platform's own message comes before any complaint
      // about the value.
      if (const auto absent = AbsentOnThisPlatform(argument, value)) throw Failure(*absent);
      option->second(parsed, argument, value);
    }
    // Listing and inspecting record nothing, so the rules for combinations are not applied to them
    // and no output name is made up.
    if (parsed.action != ParsedCommandLine::Action::kRecord) return parsed;
    CheckPathText(parsed.options);
    Check(parsed, cursor);
  } catch (const Failure& failure) {
    // Replaces an action that was set earlier, such as inspect. The options may be half filled at
    // this point, so only the error is meaningful.
    parsed.action = ParsedCommandLine::Action::kError;
    parsed.error = failure.Message();
  }
  return parsed;
}

// Wayland needs both a non-empty display name from the session and no --display, since that option
// names an X display. A null or empty name gives X11.
VideoSource ScreenSourceFor(bool displayGiven, const char* waylandDisplay) {
  return !displayGiven && waylandDisplay && waylandDisplay[0] ? VideoSource::kWayland : VideoSource::kX11;
}

// The defaults and ranges in this text are copies of those in the setters and in Check, so a
// change there has to be made here too. The caller prints it with fputs, so a percent sign would
// need no doubling.
const char* UsageText() {
  return R"(Usage: kelvo-record [SOURCES] [-o FILE] [OPTIONS]
       kelvo-record --inspect FILE

Records through the Kelvo engine into a Matroska, MP4 or MPEG-TS file.

Sources:
  --video testsrc|screen|x11|wayland|none
                             video: the moving test pattern (default), the screen (wayland
                             in a Wayland session unless --display is given, else x11;
                             Desktop Duplication or GDI on Windows), the X11 screen, the
                             Wayland desktop's screen share (the desktop asks once which
                             screen; the grant is kept in $XDG_CONFIG_HOME/kelvo/
                             screencast-token), or none
  --video-format FOURCC      test pattern in one format of the table: UYVY YUY2 yuv2 YV12
                             RGBA ARGB ABGR RGB NV12 (default: follow the engine, YV12)
  --size WxH                 test pattern size (default 1280x720; even numbers)
  --rate FPS                 frame rate (default 30)
  --crop L,T,R,B             record only this rectangle (inclusive, source pixels)
  --scale WxH                output size (default: the source's or the crop's)
  --display NAME             X display for x11 (default $DISPLAY)
  --window ID|NAME           x11: one window, by id (0x1a00003 or decimal) or name, followed
                             as it moves and changes size; --crop is within it
  --monitor N|NAME           x11: one monitor's rectangle, by number (from 0) or RandR name;
                             --crop is within it
  --list-monitors            list the X screen's monitors and exit (with --display)
  --list-windows             list the X windows that can be recorded and exit
  --cursor draw|stream|both  the cursor drawn into the picture (x11, wayland: the default
                             there), as the 'mice' stream, or both (default for x11);
                             --cursor alone: the stream
                             (synthetic with the test pattern)
  --no-cursor                neither
  --keys                     keystrokes ('keyb'): real ones from X11 (on Windows, from
                             the keyboard hook) with the screen, else scripted
  --markers                  the marker stream ('mark') alone may make a recording; markers
                             come from m, SIGUSR1 (always) and --marker-every
  --marker-every S           a numbered marker every S seconds of recording
  --push                     drive the hardware push set-up (encoder 'VT64')
  --passthrough FILE         feed the H.264 of FILE unchanged (encoder 'UREG')
  --audio SOURCE             sine: a 440/660 Hz sine (default without x11); none: no audio;
                             default: the desktop's input (default with x11 when a
                             PulseAudio server answers, on Windows with the screen when
                             a capture device exists, else none); monitor: what the
                             desktop plays; or a source's name. Repeat for separate
                             tracks: --audio default --audio monitor
  --list-audio               list the PulseAudio sources (on Windows the WASAPI capture
                             devices) and exit
  --audio-encoder AAC|PCM    (default AAC)
  --sample-rate HZ, --channels N   (default 48000, 2)

Output:
  -o FILE                    the recording; the container follows the extension
                             (default: kelvo-YYYYmmdd-HHMMSS.mkv in the current folder,
                             the extension following --format)
  -o rtmp://HOST[:PORT]/APP/KEY   live: FLV over RTMP (H.264, AAC)
  -o srt://HOST:PORT         live: MPEG-TS over SRT (caller mode)
  -o DIR/NAME.m3u8           live: HLS, one-second fragmented-MP4 segments (at key
                             frames: see --keyint) and a playlist rewritten after each
  --also-record FILE         beside a live output: the local recording, which goes on
                             when the server refuses or goes away (exit 5 at the end)
  -y, --overwrite            replace FILE when it exists (it must be a regular file)
  --format mkv|mp4|ts        the container regardless of the extension
  --encoder FOURCC           video encoder (default C264; C265 software HEVC, CAV1 software
                             AV1, not in MPEG-TS; HWEC probes the GPU); one that no
                             configured plug-in offers is refused
  --preset NAME              software encoder speed: ultrafast, superfast, veryfast, faster,
                             fast, medium (default: veryfast for C264, the fastest for C265
                             and CAV1)
  --crf Q                    software encoder: constant quality Q, 0 (best) to 51
                             (default 23 for C264 and CAV1, 28 for C265)
  --bitrate KBPS             software encoder: an average of KBPS kbit/s, capped at KBPS over
                             one second unless --maxrate/--bufsize say otherwise
  --maxrate KBPS             the rate cap (at least --bitrate; with --crf, a capped quality)
  --bufsize KBITS            the buffer the cap is measured over (default: one second of it)
  --keyint SECONDS           time between key frames, 0.1 to 600 (default 3)
  --segment-time S           split the recording into parts of S seconds (0.5 to 86400):
                             FILE's name with -000, -001... before the extension, each part
                             begun at the first key frame at or past the limit
  --segment-size MB          the same at MB megabytes (10^6 bytes, 0.1 to 1000000) per part;
                             with both, whichever limit comes first

Timing:
  --seconds N                stop after N seconds (default: at Ctrl-C or SIGTERM)
  --pause-at T --resume-at T pause and resume at T seconds after the start (repeatable)

While recording (keys on a terminal, else lines on standard input):
  p (pause, resume)          pause or resume
  m (marker [TEXT])          add a marker; SIGUSR1 adds one too
  q (quit, stop)             stop and close the file, as Ctrl-C does

Display:
  --quiet, -q                no status and no summary, only errors
  --status-interval S        seconds between status lines when not on a terminal (default 5)

Exit status: 0 recorded, 2 bad arguments, 3 display, output or engine library
missing, the output exists or is taken, or the display lost while recording
(the file is closed), 4 the engine refused the recording (see the log named in
the message), 5 the recording failed while running: a write failed (disk full,
file size limit), a stream did not record, or a live output ended (the
--also-record file is still recorded whole), 130 stopped by Ctrl-C or SIGTERM
before the recording began.
)";
}

// A split recording never writes the bare -o name: its first part has number 0, so "take.mkv"
// starts as "take-000.mkv". Either limit alone is enough to split.
std::string FirstOutputFile(const RecordOptions& options) {
  return options.segmentSeconds || options.segmentMegabytes ? SegmentPath(options.output, 0) : options.output;
}

}  // namespace kelvo::record
