// kelvo-record's command line: every option reaches its field, the
// container follows the extension unless --format says otherwise, and
// every bad argument is refused with a message that names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>

#include <cstring>

#include "capture_settings.h"
#include "kelvo/identifiers.h"
#include "record_options.h"
#include "utf16_text.h"

namespace kelvo::record {
namespace {

ParsedCommandLine Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

// The int32 values at head offsets 40 to 64, as an encoder reads them.
using HeadInts = std::map<int, int32_t>;
// Builds the settings for the options and copies out the seven values at 40, 44 and so on up to
// 64, keyed by their offset from the start of the head. A test can then check where a value lands
// and not only that it was parsed.
HeadInts CarriedInts(const RecordOptions& o) {
  const auto settings = VideoSettings(o);
  const auto* head = reinterpret_cast<const uint8_t*>(&settings->head);
  HeadInts values;
  // memcpy reads the bytes without assuming alignment or type. With --crf the four bytes at 48 are
  // a float, so that entry is not a usable integer then.
  for (int offset = 40; offset <= 64; offset += 4) std::memcpy(&values[offset], head + offset, sizeof(int32_t));
  return values;
}

// One command line that must parse, with the checks on the options it gives.
struct Accepted {
  const char* name;
  std::vector<std::string_view> arguments;
  std::function<void(const RecordOptions&)> check;
};

TEST(RecordOptions, AcceptedCommandLines) {
  const Accepted cases[] = {
      {"defaults",
       {"-o", "out.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.video, VideoSource::kTestPattern);
         // Unset means that no format was asked for, which differs from a chosen default.
         EXPECT_FALSE(o.videoFormat.has_value());
         EXPECT_EQ(o.width, 1280);
         EXPECT_EQ(o.frameRate, 30.0);
         EXPECT_EQ(o.audio, AudioSource::kSine);
         EXPECT_EQ(o.muxerType, 1);
         EXPECT_EQ(o.encoder, fourcc::kSoftwareH264);
         EXPECT_FALSE(o.cursor);
         EXPECT_FALSE(o.seconds.has_value());
       }},
      {"mp4 by extension", {"-o", "a/b.MP4"}, [](const RecordOptions& o) { EXPECT_EQ(o.muxerType, 2); }},
      {"no -o: a time-stamped Matroska name",
       {"--seconds", "1"},
       [](const RecordOptions& o) {
         // The name comes from the real clock, so only its shape can be checked: "20" and six
         // digits make the date, six more the time. The exact text is tested with a fixed moment
         // further down.
         EXPECT_TRUE(std::regex_match(o.output, std::regex(R"(kelvo-20\d{6}-\d{6}\.mkv)"))) << o.output;
         EXPECT_EQ(o.muxerType, 1);
         // A generated name does not imply permission to replace a file.
         EXPECT_FALSE(o.overwrite);
       }},
      {"no -o: the extension follows --format",
       {"--format", "ts"},
       [](const RecordOptions& o) {
         EXPECT_TRUE(std::regex_match(o.output, std::regex(R"(kelvo-\d{8}-\d{6}\.ts)"))) << o.output;
         EXPECT_EQ(o.muxerType, 3);
       }},
      {"-y", {"-y", "-o", "a.mkv"}, [](const RecordOptions& o) { EXPECT_TRUE(o.overwrite); }},
      {"--overwrite", {"-o", "a.mkv", "--overwrite"}, [](const RecordOptions& o) { EXPECT_TRUE(o.overwrite); }},
      {"ts by extension", {"-o", "x.ts"}, [](const RecordOptions& o) { EXPECT_EQ(o.muxerType, 3); }},
      {"format over extension",
       {"-o", "x.mkv", "--format", "mp4"},
       [](const RecordOptions& o) { EXPECT_EQ(o.muxerType, 2); }},
      {"format for a name without extension",
       {"--format=ts", "-o", "capture"},
       [](const RecordOptions& o) { EXPECT_EQ(o.muxerType, 3); }},
      {"the demo",
       {"--video", "testsrc", "--size", "1280x720", "--rate", "30", "--cursor", "--keys", "--marker-every", "1",
        "--seconds", "5", "-o", "demo.mkv"},
       [](const RecordOptions& o) {
         // --markers is not among the arguments: --marker-every turns markers on by itself.
         EXPECT_TRUE(o.cursor && o.keys && o.markers);
         EXPECT_EQ(*o.markerEvery, 1.0);
         EXPECT_EQ(*o.seconds, 5.0);
       }},
      {"--markers alone schedules none",
       {"--markers", "-o", "m.mkv"},
       [](const RecordOptions& o) {
         // Markers can be on without a schedule, so code that reads markerEvery must test it
         // first.
         EXPECT_TRUE(o.markers);
         EXPECT_FALSE(o.markerEvery.has_value());
       }},
      {"a test pattern format and size",
       {"--video-format", "RGB", "--size=640x360", "--rate=59.94", "-o", "o.mkv"},
       [](const RecordOptions& o) {
         // A code of three letters is padded with a space to four, so RGB on the command line
         // equals "RGB ".
         EXPECT_EQ(*o.videoFormat, MakeFourcc("RGB "));
         EXPECT_EQ(o.height, 360);
         EXPECT_DOUBLE_EQ(o.frameRate, 59.94);
       }},
      {"x11 turns the cursor on",
       {"--video", "x11", "--display", ":7", "-o", "s.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.video, VideoSource::kX11);
         EXPECT_EQ(o.display, ":7");
         // The test pattern starts with the cursor off and a screen with it on, so the default
         // depends on the source.
         EXPECT_TRUE(o.cursor);
       }},
      {"screen is the X11 screen here, with its defaults",
       {"--video", "screen", "-o", "s.mkv"},
       [](const RecordOptions& o) {
         // This holds where WAYLAND_DISPLAY is unset or empty, because the screen source depends
         // on that variable.
         EXPECT_EQ(o.video, VideoSource::kX11);
         EXPECT_TRUE(o.cursor && o.drawCursor);
         EXPECT_EQ(o.audio, AudioSource::kDesktopDefault);
       }},
      {"x11 without cursor",
       {"--video", "x11", "--no-cursor", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_FALSE(o.cursor || o.drawCursor); }},
      {"x11 draws the cursor and keeps its stream",
       {"--video", "x11", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_TRUE(o.cursor && o.drawCursor); }},
      {"--cursor draw: only in the picture",
       {"--video", "x11", "--cursor", "draw", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_TRUE(!o.cursor && o.drawCursor); }},
      {"--cursor=stream: only the stream",
       {"--video", "x11", "--cursor=stream", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_TRUE(o.cursor && !o.drawCursor); }},
      {"--cursor both",
       {"--cursor", "both", "--video", "x11", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_TRUE(o.cursor && o.drawCursor); }},
      {"--cursor alone before another option",
       {"--cursor", "--keys", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_TRUE(o.cursor && o.keys && !o.drawCursor); }},
      {"crop and scale",
       {"--crop", "10,20,649,379", "--scale", "320x180", "-o", "c.mkv"},
       [](const RecordOptions& o) {
         // The order is left, top, right, bottom, and the edges are inclusive: 10 to 649 is 640
         // columns and 20 to 379 is 360 rows, so a scale to 320x180 halves both.
         EXPECT_EQ(o.crop->left, 10);
         EXPECT_EQ(o.crop->bottom, 379);
         EXPECT_EQ(o.outputWidth, 320);
       }},
      {"two pauses, the last to the end",
       {"--pause-at", "1", "--resume-at", "2", "--pause-at", "3", "-o", "p.mkv"},
       [](const RecordOptions& o) {
         // Stops before the indexing below if the number of pauses is wrong.
         ASSERT_EQ(o.pauses.size(), 2u);
         EXPECT_EQ(*o.pauses[0].resumeAt, 2.0);
         // The last pause may lack its resume time, and then it runs to the end of the recording.
         EXPECT_FALSE(o.pauses[1].resumeAt.has_value());
       }},
      {"encoder, audio encoder, quiet",
       {"--encoder", "HWEC", "--audio-encoder", "PCM", "-q", "-o", "e.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.encoder, fourcc::kHWEC);
         EXPECT_EQ(o.audioEncoder, MakeFourcc("PCM "));
         EXPECT_TRUE(o.quiet);
       }},
      {"preset",
       {"--preset", "ultrafast", "-o", "u.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.encoderSpeed, 1);
         int32_t carried = -1;
         // The temporary settings live until the end of this statement, so copying from them here
         // is valid while keeping a pointer to them would not be. The start of carried is head
         // offset 40.
         std::memcpy(&carried, VideoSettings(o)->head.carried, sizeof carried);
         EXPECT_EQ(carried, 1) << "the speed travels at settings head offset 40";
       }},
      {"one file",
       {"-o", "dir.d/one.mkv"},
       [](const RecordOptions& o) {
         EXPECT_FALSE(o.segmentSeconds || o.segmentMegabytes);
         // Without splitting, the first file is the output name itself, with no number added.
         EXPECT_EQ(FirstOutputFile(o), "dir.d/one.mkv");
       }},
      {"parts by time and size",
       {"--segment-time", "10", "--segment-size=2.5", "-o", "dir.d/parts.ts"},
       [](const RecordOptions& o) {
         EXPECT_EQ(*o.segmentSeconds, 10.0);
         EXPECT_EQ(*o.segmentMegabytes, 2.5);
         // The part number goes before the extension, in three digits from 000. The dot in the
         // folder "dir.d" must not be mistaken for the start of an extension.
         EXPECT_EQ(FirstOutputFile(o), "dir.d/parts-000.ts");
       }},
      {"parts by size alone",
       {"--segment-size", "0.1", "-o", "s.mp4"},
       [](const RecordOptions& o) { EXPECT_EQ(FirstOutputFile(o), "s-000.mp4"); }},
      {"quality and key frames",
       {"--crf", "18.5", "--keyint", "2", "--maxrate=900", "-o", "q.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(*o.quality, 18.5);
         const HeadInts head = CarriedInts(o);
         // The value at 44 selects the rate control: 1 for --crf, 2 for --bitrate, and 0 when
         // neither is given.
         EXPECT_EQ(head.at(44), 1) << "quality-based control";
         float quality = 0.0f;
         // Eight bytes into carried is head offset 40 + 8 = 48, and the value there is a float, so
         // it is copied as one and not taken from the integer map.
         std::memcpy(&quality, VideoSettings(o)->head.carried + 8, sizeof quality);
         EXPECT_EQ(quality, 18.5f) << "at head offset 48";
         EXPECT_EQ(head.at(56), 900) << "the cap";
         EXPECT_EQ(head.at(60), 0) << "the buffer left to the encoder";
         // The option is in seconds and the field in milliseconds: 2 becomes 2000. That is how an
         // interval such as 0.1 s still fits an integer.
         EXPECT_EQ(head.at(64), 2000) << "key frames in milliseconds";
       }},
      {"an average rate with its cap and buffer",
       {"--bitrate", "2500", "--maxrate", "3000", "--bufsize", "6000", "--preset", "fast", "-o", "b.mkv"},
       [](const RecordOptions& o) {
         // All the rate fields at once, so a swap of neighbours would show: 2500 at 52, 3000 at 56
         // and 6000 at 60 are the three numbers as given, without scaling.
         const HeadInts head = CarriedInts(o);
         EXPECT_EQ(head.at(40), 5) << "the speed";
         EXPECT_EQ(head.at(44), 2);
         EXPECT_EQ(head.at(52), 2500);
         EXPECT_EQ(head.at(56), 3000);
         EXPECT_EQ(head.at(60), 6000);
         // No --keyint was given, and zero says so.
         EXPECT_EQ(head.at(64), 0);
       }},
      {"no rate options: nothing asked",
       {"-o", "n.mkv"},
       [](const RecordOptions& o) {
         // Zero means "not asked" at each of these offsets, so default options must leave the
         // whole range clear.
         for (const auto& [offset, value] : CarriedInts(o)) EXPECT_EQ(value, 0) << "head offset " << offset;
       }},
      {"passthrough",
       {"--passthrough", "in.h264", "--audio", "none", "-o", "p.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.video, VideoSource::kPassthrough);
         EXPECT_EQ(o.passthroughFile, "in.h264");
       }},
      {"data only",
       {"--video", "none", "--audio", "none", "--markers", "-o", "m.mkv"},
       [](const RecordOptions& o) { EXPECT_TRUE(o.markers); }},
      {"x11 records the desktop's input unless told",
       {"--video", "x11", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_EQ(o.audio, AudioSource::kDesktopDefault); }},
      {"x11 with the sine",
       {"--video", "x11", "--audio", "sine", "-o", "s.mkv"},
       [](const RecordOptions& o) { EXPECT_EQ(o.audio, AudioSource::kSine); }},
      {"microphone and desktop audio as two tracks",
       {"--audio", "default", "--audio=monitor", "--audio", "alsa_input.usb-mic", "-o", "t.mkv"},
       [](const RecordOptions& o) {
         // Naming sources switches to kDevices. Each --audio adds one entry in command-line order,
         // whether written with a space or with an equals sign, and the names are kept as typed.
         EXPECT_EQ(o.audio, AudioSource::kDevices);
         EXPECT_EQ(o.audioDevices, (std::vector<std::string>{"default", "monitor", "alsa_input.usb-mic"}));
       }},
      {"a window means the screen, with its defaults",
       {"--window", "0x1a00003", "-o", "w.mkv"},
       [](const RecordOptions& o) {
         // No --video is given: --window alone selects the screen and brings the defaults for
         // audio and cursor with it.
         EXPECT_EQ(o.video, VideoSource::kX11);
         EXPECT_EQ(o.window, "0x1a00003");
         EXPECT_TRUE(o.monitor.empty());
         EXPECT_EQ(o.audio, AudioSource::kDesktopDefault);
         EXPECT_TRUE(o.drawCursor);
       }},
      {"a monitor by name, cropped within it",
       {"--monitor=HDMI-1", "--crop", "0,0,99,99", "-o", "m.mkv"},
       [](const RecordOptions& o) {
         // As with --window, the monitor name picks the source, and a crop can still be combined
         // with it.
         EXPECT_EQ(o.video, VideoSource::kX11);
         EXPECT_EQ(o.monitor, "HDMI-1");
         ASSERT_TRUE(o.crop.has_value());
         EXPECT_EQ(o.crop->right, 99);
       }},
      {"the test pattern keeps the sine",
       {"--video", "testsrc", "-o", "s.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.audio, AudioSource::kSine);
         EXPECT_TRUE(o.audioDevices.empty());
       }},
      {"wayland: the desktop's audio, the cursor drawn by the share, no cursor stream",
       {"--video", "wayland", "--crop", "0,0,99,99", "-o", "w.mkv"},
       [](const RecordOptions& o) {
         EXPECT_EQ(o.video, VideoSource::kWayland);
         EXPECT_EQ(o.audio, AudioSource::kDesktopDefault);
         // Here the two cursor flags part: the cursor is drawn into the picture by default, but
         // there is no separate stream. Asking for that stream is refused below.
         EXPECT_TRUE(o.drawCursor);
         EXPECT_FALSE(o.cursor);
         EXPECT_TRUE(o.crop.has_value());
       }},
      {"wayland without the cursor",
       {"--video", "wayland", "--no-cursor", "-o", "w.mkv"},
       [](const RecordOptions& o) {
         EXPECT_FALSE(o.drawCursor);
         EXPECT_FALSE(o.cursor);
       }},
      {"a later --video overrides screen",
       {"--video", "screen", "--video", "testsrc", "-o", "w.mkv"},
       [](const RecordOptions& o) { EXPECT_EQ(o.video, VideoSource::kTestPattern); }},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine parsed = Parse(c.arguments);
    // An assertion, because the checks that follow dereference optionals that a refused command
    // line may have left empty.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kRecord) << parsed.error;
    c.check(parsed.options);
  }
}

TEST(RecordOptions, TheScreenIsWaylandsInAWaylandSessionUnlessAnXDisplayIsAskedFor) {
  struct Case {
    bool displayGiven;
    const char* waylandDisplay;
    VideoSource source;
  };
  // A display given by the user wins over the Wayland session, and an empty variable counts the
  // same as an unset one.
  const Case cases[] = {
      {false, "wayland-1", VideoSource::kWayland},
      {true, "wayland-1", VideoSource::kX11},
      {false, nullptr, VideoSource::kX11},
      {false, "", VideoSource::kX11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenSourceFor(c.displayGiven, c.waylandDisplay), c.source)
        << c.displayGiven << " " << (c.waylandDisplay ? c.waylandDisplay : "(unset)");
  }
  // The command line reads the session's variable.
  const char* saved = std::getenv("WAYLAND_DISPLAY");
  // Copied at once, since the pointer from getenv may no longer be valid after the setenv below.
  const std::string savedValue = saved ? saved : "";
  setenv("WAYLAND_DISPLAY", "wayland-7", 1);
  EXPECT_EQ(Parse({"--video", "screen", "-o", "a.mkv"}).options.video, VideoSource::kWayland);
  // --display comes after --video here, so the source must be settled from the whole command line
  // and not at the moment "screen" is read.
  const ParsedCommandLine x11 = Parse({"--video", "screen", "--display", ":3", "-o", "a.mkv"});
  EXPECT_EQ(x11.options.video, VideoSource::kX11);
  EXPECT_TRUE(x11.options.cursor);
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(Parse({"--video", "screen", "-o", "a.mkv"}).options.video, VideoSource::kX11);
  // Restores the variable for the tests that run later in this process; if it was unset before, it
  // is already unset now.
  if (saved) setenv("WAYLAND_DISPLAY", savedValue.c_str(), 1);
}

TEST(RecordOptions, DefaultNameIsTheLocalTimeWithTheContainersExtension) {
  const char* saved = std::getenv("TZ");
  const std::string savedZone = saved ? saved : "";
  // The name is made from local time, so the zone is fixed to UTC to give the same text on every
  // machine. tzset makes the C library take up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  // Midnight of that day is 1798156800; the remaining 9930 seconds are 2 hours, 45 minutes and 30
  // seconds, hence 024530 in the name.
  constexpr std::time_t kMoment = 1798166730;  // 2026-12-25 02:45:30 UTC
  EXPECT_EQ(DefaultOutputName(1, kMoment), "kelvo-20261225-024530.mkv");
  EXPECT_EQ(DefaultOutputName(2, kMoment), "kelvo-20261225-024530.mp4");
  EXPECT_EQ(DefaultOutputName(3, kMoment), "kelvo-20261225-024530.ts");
  // An unset TZ and an empty one can mean different zones, so the variable is removed again if it
  // was not there before.
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  // Without this call the C library could keep UTC for later tests, although the variable is
  // restored.
  tzset();
}

TEST(RecordOptions, RefusedCommandLines) {
  // Range cases sit just outside a limit, such as 52 for a --crf that ends at 51. With inclusive
  // edges the last column of 1280 is 1279, so a right edge of 1280 is refused. A pause at 1.5
  // falls inside the one from 1 to 2 and breaks the time order. In the last two cases the message
  // shows the bad byte as an escape, so the message itself stays valid text.
  const std::pair<std::vector<std::string_view>, const char*> cases[] = {
      {{"-o", "out.avi"}, "cannot tell the container"},
      {{"-o", "out.mkv", "--bogus"}, "unknown option --bogus"},
      {{"-o", "out.mkv", "stray"}, "unexpected argument 'stray'"},
      {{"-o"}, "-o needs a value"},
      {{"--video", "webcam", "-o", "a.mkv"}, "--video: 'webcam'"},
      {{"--video-format", "I420", "-o", "a.mkv"}, "--video-format: 'I420'"},
      {{"--video", "x11", "--video-format", "YV12", "-o", "a.mkv"}, "--video-format is for --video testsrc"},
      {{"--size", "641x480", "-o", "a.mkv"}, "must be even"},
      {{"--size", "640", "-o", "a.mkv"}, "not WIDTHxHEIGHT"},
      {{"--rate", "0", "-o", "a.mkv"}, "--rate: from 1 to 240"},
      {{"--rate", "fast", "-o", "a.mkv"}, "'fast' is not a number"},
      {{"--seconds", "-1", "-o", "a.mkv"}, "--seconds: must be above 0"},
      {{"--crop", "10,10,5,20", "-o", "a.mkv"}, "0 <= LEFT < RIGHT"},
      {{"--crop", "0,0,1280,719", "-o", "a.mkv"}, "outside the 1280x720 picture"},
      {{"--resume-at", "2", "-o", "a.mkv"}, "needs a --pause-at before it"},
      {{"--pause-at", "2", "--resume-at", "1", "-o", "a.mkv"}, "must come after its --pause-at"},
      {{"--pause-at", "1", "--pause-at", "2", "-o", "a.mkv"}, "has no --resume-at"},
      {{"--pause-at", "1", "--resume-at", "2", "--pause-at", "1.5", "-o", "a.mkv"}, "time order"},
      {{"--pause-at", "5", "--seconds", "4", "-o", "a.mkv"}, "at or after the end"},
      {{"--push", "--video", "x11", "-o", "a.mkv"}, "--push needs --video testsrc"},
      {{"--video", "none", "--audio", "none", "-o", "a.mkv"}, "nothing to record"},
      {{"--video", "none", "--cursor", "-o", "a.mkv"}, "--cursor needs a video stream"},
      {{"--audio-encoder", "PCM", "-o", "a.ts"}, "MPEG-TS carries no PCM"},
      {{"--audio", "monitor", "--audio", "sine", "-o", "a.mkv"}, "only PulseAudio sources"},
      {{"--audio", "none", "--audio", "default", "-o", "a.mkv"}, "only PulseAudio sources"},
      {{"--audio", "sine", "--audio", "sine", "-o", "a.mkv"}, "only PulseAudio sources"},
      {{"--audio", "", "-o", "a.mkv"}, "--audio: needs sine"},
      {{"--audio", "monitor", "--audio-encoder", "PCM", "-o", "a.ts"}, "MPEG-TS carries no PCM"},
      {{"--cursor", "draw", "-o", "a.mkv"}, "--cursor draw and both need a screen"},
      {{"--video", "wayland", "--cursor", "both", "-o", "a.mkv"}, "--video wayland has no cursor stream"},
      {{"--video", "wayland", "--cursor", "-o", "a.mkv"}, "--video wayland has no cursor stream"},
      {{"--window", "Terminal", "--monitor", "1", "-o", "a.mkv"}, "--window and --monitor exclude each other"},
      {{"--video", "testsrc", "--window", "Terminal", "-o", "a.mkv"}, "--window needs --video x11"},
      {{"--monitor", "0", "--video", "none", "-o", "a.mkv"}, "--monitor needs --video x11"},
      {{"--cursor=sideways", "--video", "x11", "-o", "a.mkv"}, "--cursor: 'sideways' is none of draw, stream, both"},
      {{"--marker-every", "0", "-o", "a.mkv"}, "--marker-every: at least 0.01 s"},
      {{"--format", "avi", "-o", "a.mkv"}, "--format: 'avi'"},
      {{"--encoder", "TOOLONG", "-o", "a.mkv"}, "not a four-character code"},
      {{"--preset", "placebo", "-o", "a.mkv"}, "--preset: 'placebo'"},
      {{"--encoder", "CAV1", "-o", "a.ts"}, "MPEG-TS carries no AV1"},
      {{"--crf", "52", "-o", "a.mkv"}, "--crf: from 0 to 51"},
      {{"--crf", "-0.5", "-o", "a.mkv"}, "--crf: from 0 to 51"},
      {{"--bitrate", "0", "-o", "a.mkv"}, "--bitrate: from 1 to 1000000"},
      {{"--bitrate", "1.5", "-o", "a.mkv"}, "not a whole number"},
      {{"--maxrate", "1000001", "-o", "a.mkv"}, "--maxrate: from 1 to 1000000"},
      {{"--bufsize", "-3", "--bitrate", "10", "-o", "a.mkv"}, "--bufsize: from 1 to 10000000"},
      {{"--keyint", "0.05", "-o", "a.mkv"}, "--keyint: from 0.1 to 600"},
      {{"--keyint", "601", "-o", "a.mkv"}, "--keyint: from 0.1 to 600"},
      {{"--crf", "20", "--bitrate", "900", "-o", "a.mkv"}, "exclude each other"},
      {{"--segment-time", "0.49", "-o", "a.mkv"}, "--segment-time: from 0.5 to 86400 seconds"},
      {{"--segment-time", "86401", "-o", "a.mkv"}, "--segment-time: from 0.5 to 86400 seconds"},
      {{"--segment-time", "ten", "-o", "a.mkv"}, "--segment-time: 'ten' is not a number"},
      {{"--segment-size", "0.09", "-o", "a.mkv"}, "--segment-size: from 0.1 to 1000000 megabytes"},
      {{"--segment-size", "1000001", "-o", "a.mkv"}, "--segment-size: from 0.1 to 1000000 megabytes"},
      {{"--segment-time", "10", "-o", "rtmp://127.0.0.1/live/key"},
       "a live output (-o address or playlist) is not split"},
      {{"--segment-size", "5", "-o", "hls/stream.m3u8"}, "a live output (-o address or playlist) is not split"},
      {{"--bitrate", "900", "--maxrate", "800", "-o", "a.mkv"}, "--maxrate lies below --bitrate"},
      {{"--bufsize", "900", "-o", "a.mkv"}, "--bufsize needs --maxrate or --bitrate"},
      {{"-o", "bad\xff.mkv"}, "'bad\\xFF.mkv' is not valid UTF-8"},
      {{"-o", "cut-\xc3.mkv"}, "'cut-\\xC3.mkv' is not valid UTF-8"},
  };
  for (const auto& [arguments, message] : cases) {
    const ParsedCommandLine parsed = Parse(arguments);
    // The expected fragment identifies the case in a failure, as the table has no names.
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::kError) << message;
    EXPECT_NE(parsed.error.find(message), std::string::npos) << "got: " << parsed.error;
  }
}

TEST(RecordOptions, HelpAndInspect) {
  // Help wins over an otherwise complete recording command, even when it comes last.
  EXPECT_EQ(Parse({"-o", "x.mkv", "--help"}).action, ParsedCommandLine::Action::kHelp);
  EXPECT_EQ(Parse({"--list-audio"}).action, ParsedCommandLine::Action::kListAudio);
  // A listing does not end the parsing: options after it still count, and --list-windows below
  // shows the same for one placed before it.
  const ParsedCommandLine monitors = Parse({"--list-monitors", "--display", ":5"});
  EXPECT_EQ(monitors.action, ParsedCommandLine::Action::kListMonitors);
  EXPECT_EQ(monitors.options.display, ":5") << "the display given after the listing counts";
  EXPECT_EQ(Parse({"--display=:6", "--list-windows"}).action, ParsedCommandLine::Action::kListWindows);
  // --inspect takes its file as a value and needs no output name; the path is kept apart from the
  // recording options.
  const ParsedCommandLine inspect = Parse({"--inspect", "demo.mkv"});
  EXPECT_EQ(inspect.action, ParsedCommandLine::Action::kInspect);
  EXPECT_EQ(inspect.inspectPath, "demo.mkv");
}

TEST(CaptureSettings, VideoSelectionCodes) {
  // The code in the settings is not always the one in the options. With --push the default encoder
  // turns into VT64, while an explicit VTHW is kept, and --passthrough gives UREG because the
  // stream is already encoded.
  const std::pair<std::vector<std::string_view>, uint32_t> cases[] = {
      {{"-o", "a.mkv"}, fourcc::kSoftwareH264},
      {{"--encoder", "HWEC", "-o", "a.mkv"}, fourcc::kHWEC},
      {{"--push", "-o", "a.mkv"}, fourcc::kVT64},
      {{"--push", "--encoder", "VTHW", "-o", "a.mkv"}, fourcc::kVTHW},
      {{"--passthrough", "f.h264", "-o", "a.mkv"}, fourcc::kUREG},
  };
  for (const auto& [arguments, code] : cases) {
    const ParsedCommandLine parsed = Parse(arguments);
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kRecord) << parsed.error;
    const auto settings = VideoSettings(parsed.options);
    EXPECT_EQ(settings->head.fourcc, code);
    EXPECT_EQ(settings->head.streamType, kStreamTypeVideo);
    // The width parsed by default is 1280, yet this field carries -1: the picture size from the
    // options is not written here.
    EXPECT_EQ(settings->head.width, -1);
  }
  const ParsedCommandLine cropped = Parse({"--crop", "2,4,101,99", "--rate", "25", "-o", "a.mkv"});
  const auto settings = VideoSettings(cropped.options);
  // The edge travels as given, 101 and not a width of 100, so the inclusive meaning of the crop is
  // kept in the settings.
  EXPECT_EQ(settings->tail.crop.right, 101);
  EXPECT_EQ(settings->head.frameRate, 25.0);
  // No audio encoder was named, so this is the default, whose fourth character is a space.
  EXPECT_EQ(AudioSettings(cropped.options)->head.fourcc, MakeFourcc("AAC "));
  EXPECT_EQ(DataSettings(fourcc::kMouse)->head.streamType, kStreamTypeExtraData);
}

TEST(Utf16Text, ConvertsPathsWithAnyCharacters) {
  EXPECT_EQ(ToUtf16("demo.mkv"), u"demo.mkv");
  // Covers each length of UTF-8 sequence: two bytes and three bytes give one UTF-16 unit each,
  // while the four-byte character lies above U+FFFF and needs a surrogate pair.
  EXPECT_EQ(ToUtf16("d\xc3\xa9mo-\xe2\x82\xac-\xf0\x9f\x8e\xac.mkv"), u"d\u00e9mo-\u20ac-\U0001F3AC.mkv");
  // The conversion does not fail on a bad byte but puts U+FFFD in its place. That would change a
  // file name silently, and the command line refuses such names beforehand.
  EXPECT_EQ(ToUtf16("bad\xff"), u"bad\uFFFD");
}

TEST(Utf16Text, TellsWellFormedUtf8FromEverythingElse) {
  // A well-shaped sequence is not enough. C0 AF would decode to 2F, which already has a one-byte
  // form, and F4 90 80 80 follows the four-byte pattern but lies just past the last code point
  // accepted above.
  const std::pair<std::string_view, bool> cases[] = {
      {"plain.mkv", true},         {"d\xc3\xa9mo-\xe2\x82\xac-\xf0\x9f\x8e\xac.mkv", true},
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF, the last code point
      {"bad\xff", false},          {"\x80lead-less", false},
      {"cut\xe2\x82", false},       // a sequence that ends too soon
      {"\xc0\xaf", false},          // '/' in an overlong form
      {"\xe0\x80\x80", false},      // NUL in an overlong form
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
  };
  for (const auto& [text, valid] : cases) {
    // The text is escaped for the failure message, because half of these cases hold bytes that are
    // not valid output.
    EXPECT_EQ(IsValidUtf8(text), valid) << EscapeInvalidUtf8(text);
  }
  // Escaping works byte by byte and touches only the invalid ones: the two bytes of the accented
  // letter stay, while FF, C0 and AF each become a backslash, an x and two upper-case hex digits.
  EXPECT_EQ(EscapeInvalidUtf8("a\xc3\xa9\xff\xc0\xafz"), "a\xc3\xa9\\xFF\\xC0\\xAFz");
}

}  // namespace
}  // namespace kelvo::record
