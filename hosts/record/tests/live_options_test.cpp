// kelvo-record's live output on the command line: rtmp://, srt:// and .m3u8
// outputs pick their container, --also-record names the local file beside
// them, every other address is refused, only local files get the
// output-path checks, and the stream key never shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "live_destination.h"
#include "record_options.h"

namespace kelvo::record {
namespace {

// Lets a test write the arguments as a braced list. The views do not own their text, so strings
// built at run time must outlive the call.
ParsedCommandLine Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

TEST(LiveOptions, AcceptedLiveOutputs) {
  // Type 1 goes with Matroska and with RTMP alone, 2 with MP4 and a playlist, 3 with MPEG-TS and
  // with SRT alone. With --also-record both the type and the muxer path belong to the local file:
  // RTMP beside a.mp4 gives 2 and "a.mp4", not 1 and the address.
  const struct {
    const char* name;
    std::vector<std::string_view> arguments;
    int32_t muxerType;
    const char* muxerPath;
    const char* localRecording;
    std::function<void(const RecordOptions&)> check;
  } cases[] = {
      {"RTMP alone",
       {"-o", "rtmp://127.0.0.1/live/key"},
       1,
       "rtmp://127.0.0.1/live/key",
       "",
       [](const RecordOptions& o) { EXPECT_TRUE(IsNetworkOutput(o)); }},
      {"x11 to RTMP: the cursor is drawn, not streamed",
       {"--video", "x11", "-o", "rtmp://h/live/key"},
       1,
       "rtmp://h/live/key",
       "",
       [](const RecordOptions& o) {
         // The same source recorded to a file has both cursor flags on. For RTMP alone the default
         // gives up the cursor stream quietly, whereas an explicit --cursor stream is refused in
         // the next test.
         EXPECT_FALSE(o.cursor);
         EXPECT_TRUE(o.drawCursor);
       }},
      {"SRT alone",
       {"-o", "srt://127.0.0.1:9000"},
       3,
       "srt://127.0.0.1:9000",
       "",
       [](const RecordOptions& o) { EXPECT_TRUE(IsNetworkOutput(o)); }},
      {"HLS playlist",
       {"-o", "live/stream.m3u8"},
       2,
       "live/stream.m3u8",
       "live/stream.m3u8",
       [](const RecordOptions& o) {
         // A playlist is live but not a network output: it is written to a local path, which is
         // why LocalRecording returns that path instead of an empty string.
         EXPECT_TRUE(IsLiveOutput(o));
         EXPECT_FALSE(IsNetworkOutput(o));
       }},
      {"RTMP beside MP4",
       {"-o", "rtmp://h/live/key", "--also-record", "a.mp4"},
       2,
       "a.mp4",
       "a.mp4",
       [](const RecordOptions& o) { EXPECT_EQ(o.alsoRecord, "a.mp4"); }},
      {"SRT beside Matroska, with data streams",
       {"-o", "srt://h:9000", "--also-record", "a.mkv", "--keys"},
       1,
       "a.mkv",
       "a.mkv",
       [](const RecordOptions& o) { EXPECT_TRUE(o.keys); }},
      {"--format for the file beside",
       {"-o", "srt://h:9000", "--also-record", "a.bin", "--format", "ts"},
       3,
       "a.bin",
       "a.bin",
       [](const RecordOptions&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine parsed = Parse(c.arguments);
    // The options are worth checking only for an accepted command line, so a refusal ends the test
    // here and shows its message.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kRecord) << parsed.error;
    EXPECT_EQ(parsed.options.muxerType, c.muxerType);
    EXPECT_EQ(MuxerPath(parsed.options), c.muxerPath);
    EXPECT_EQ(LocalRecording(parsed.options), c.localRecording);
    c.check(parsed.options);
  }
}

TEST(LiveOptions, RefusedLiveOutputs) {
  // Each message is a fragment to be found in the error. Several cases mirror accepted ones:
  // --keys and --format are refused with a network address alone but accepted once --also-record
  // names a file that can take them. The encoder cases show that the address also limits the video
  // codec.
  const std::pair<std::vector<std::string_view>, const char*> cases[] = {
      {{"-o", "http://127.0.0.1/live.flv"}, "'http://' is not an output"},
      {{"-o", "file:///tmp/a.mkv"}, "'file://' is not an output"},
      {{"-o", "rtmps://h/live/key"}, "'rtmps://' is not an output"},
      {{"-o", "udp://127.0.0.1:9000"}, "'udp://' is not an output"},
      {{"-o", "a.mkv", "--also-record", "b.mkv"}, "--also-record goes beside a live output"},
      {{"-o", "rtmp://h/live/key", "--also-record", "srt://h:9000"}, "--also-record names a local"},
      {{"-o", "rtmp://h/live/key", "--also-record", "b.avi"}, "cannot tell the container from 'b.avi'"},
      {{"-o", "rtmp://h/live/key", "--keys"}, "add --also-record FILE"},
      {{"-o", "rtmp://h/live/key", "--video", "x11", "--cursor", "stream"}, "add --also-record FILE"},
      {{"-o", "rtmp://h/live/key", "--format", "mp4"}, "--format is for files"},
      {{"-o", "rtmp://h/live/key", "--encoder", "C265"}, "RTMP carries H.264 video"},
      {{"-o", "srt://h:9000", "--encoder", "CAV1"}, "MPEG-TS carries no AV1"},
  };
  for (const auto& [arguments, message] : cases) {
    const ParsedCommandLine parsed = Parse(arguments);
    // An expectation and not an assertion, so one wrong case does not hide the rest of the table.
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::kError) << message;
    EXPECT_NE(parsed.error.find(message), std::string::npos) << "got: " << parsed.error;
  }
}

TEST(LiveOptions, OnlyLocalFilesAreCheckedAndTheKeyNeverShows) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kelvo-live-options-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The target does not exist, so the check has to look at the link itself; following it would
  // find nothing there.
  fs::create_symlink("elsewhere.m3u8", folder / "link.m3u8");
  // Drops the action and the error, so the calls below must be command lines that the parser
  // accepts.
  const auto options = [&](std::vector<std::string_view> arguments) { return Parse(arguments).options; };
  // The folder "no" is not created, which makes this a path whose parent is missing.
  const std::string missing = (folder / "no" / "a.mkv").string();
  const std::string link = (folder / "link.m3u8").string();

  // A network address alone leaves no local file to check, so no problem is reported.
  EXPECT_FALSE(LocalOutputProblem(options({"-o", "rtmp://127.0.0.1/live/secret"})));
  // With a file beside the stream, that file is what gets checked, and the message must name its
  // path and not the address.
  const auto besideMissing = LocalOutputProblem(options({"-o", "rtmp://h/live/secret", "--also-record", missing}));
  ASSERT_TRUE(besideMissing);
  EXPECT_NE(besideMissing->find(missing), std::string::npos) << *besideMissing;
  const auto atLink = LocalOutputProblem(options({"-o", link}));
  ASSERT_TRUE(atLink);
  EXPECT_NE(atLink->find("symbolic link"), std::string::npos) << *atLink;

  RecordOptions live = options({"-o", "rtmp://127.0.0.1:1935/live/secret"});
  // Only the last part of the path is masked: host, port and "live" stay readable while "secret"
  // becomes four asterisks, whatever the length of the key.
  EXPECT_EQ(ShownOutput(live), "rtmp://127.0.0.1:1935/live/****");
  RecordingTotals totals;
  totals.recordedSeconds = totals.elapsedSeconds = 2.0;
  // The summary has a different wording for a stream that ended early, and each wording must mask
  // the key by itself.
  for (const bool failed : {false, true}) {
    const std::string summary = LiveRecordingSummary(live, totals, failed);
    EXPECT_EQ(summary.find("secret"), std::string::npos) << summary;
    EXPECT_NE(summary.find(failed ? "the live output to rtmp://127.0.0.1:1935/live/**** ended early"
                                  : "sent live to rtmp://127.0.0.1:1935/live/****"),
              std::string::npos)
        << summary;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kelvo::record
