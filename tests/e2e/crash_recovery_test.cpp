// A recorder killed with SIGKILL leaves a Matroska or fragmented MP4 file
// that ffprobe reads and that keeps all but the last moments of every
// stream; Ctrl-C and SIGTERM stop the recording cleanly and close the file.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "kelvo/segment_names.h"
#include "media_inspection.h"
#include "recorder_fixture.h"
#include "support/wait_until.h"

namespace kelvo::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// What a kill may cost a stream: the encoder's held frames and the
// cluster or fragment being filled, with room for a loaded machine.
constexpr double kMaxLossSeconds = 0.8;

// Waits until the recorder says that it records; the moment it was seen.
Clock::time_point WaitForRecording(const std::string& errFile) {
  const bool began =
      kelvo::test::WaitUntil([&] { return ReadFile(errFile).find("recording to") != std::string::npos; }, 30000);
  EXPECT_TRUE(began) << "the recorder never said that it records: " << ReadFile(errFile);
  return Clock::now();
}

// The end of the stream's last packet, in seconds of recording time.
double StreamEnd(const inspect::StreamReport& stream) {
  double end = 0.0;
  for (size_t i = 0; i < stream.times.size(); ++i) {
    const double duration = i < stream.durations.size() ? stream.durations[i] : 0.0;
    end = std::max(end, stream.times[i] + duration);
  }
  return end;
}

class CrashRecovery : public RecorderTest, public testing::WithParamInterface<const char*> {};

TEST_P(CrashRecovery, KilledRecordingKeepsAllButItsLastMoments) {
  const std::string output = Path(std::string("killed.") + GetParam());
  ChildProcess recorder(RecorderCommand({"--size", "1280x720", "--cursor", "--seconds", "60", "-o", output}),
                        Path("recorder"));
  const Clock::time_point began = WaitForRecording(Path("recorder.err"));
  ASSERT_FALSE(HasFailure());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double recorded = std::chrono::duration<double>(Clock::now() - began).count();
  recorder.Signal(SIGKILL);
  const Finished run = recorder.Wait(10);
  ASSERT_EQ(run.signal, SIGKILL);

  const std::string probe = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" + output + "'");
  EXPECT_EQ(probe, "h264\n") << "ffprobe cannot read the cut file";
  const inspect::MediaReport media = inspect::InspectMedia(output);
  for (const char* type : {"video", "audio"}) {
    const inspect::StreamReport* stream = media.FirstOfType(type);
    ASSERT_NE(stream, nullptr) << type << ": " << media.error;
    EXPECT_EQ(stream->stats.nonIncreasing, 0) << type;
    EXPECT_GE(StreamEnd(*stream), recorded - kMaxLossSeconds)
        << type << " ends at " << StreamEnd(*stream) << " s of " << recorded << " s recorded";
  }
}

// Split, the finished parts are whole files and the part being written is
// as readable as a single recording; together they keep all but the last
// moments (the part being written may not have been published yet: at most
// one flush interval of it).
TEST_P(CrashRecovery, KilledSplitRecordingKeepsItsPartsReadable) {
  const std::string output = Path(std::string("killed-parts.") + GetParam());
  ChildProcess recorder(
      RecorderCommand({"--size", "640x360", "--keyint", "0.5", "--segment-time", "1", "--seconds", "60", "-o", output}),
      Path("recorder"));
  const Clock::time_point began = WaitForRecording(Path("recorder.err"));
  ASSERT_FALSE(HasFailure());
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));
  const double recorded = std::chrono::duration<double>(Clock::now() - began).count();
  recorder.Signal(SIGKILL);
  ASSERT_EQ(recorder.Wait(10).signal, SIGKILL);

  std::vector<std::string> parts;
  for (int i = 0; std::filesystem::exists(SegmentPath(output, i)); ++i) parts.push_back(SegmentPath(output, i));
  ASSERT_GE(parts.size(), 3u);
  double kept = 0.0;
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(parts[i]);
    const inspect::MediaReport media = inspect::InspectMedia(parts[i]);
    const inspect::StreamReport* video = media.FirstOfType("video");
    ASSERT_NE(video, nullptr) << media.error;
    EXPECT_EQ(video->stats.nonIncreasing, 0);
    kept += StreamEnd(*video);
    if (i + 1 < parts.size()) {
      // Every frame of a finished part decodes, without a decoder error.
      const std::string decoded = CommandOutput(
          "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
          "stream=nb_read_frames -of csv=p=0 '" +
          parts[i] + "' 2>&1");
      EXPECT_EQ(decoded, std::to_string(video->stats.count) + "\n") << "a finished part decodes whole";
    }
  }
  EXPECT_GE(kept, recorded - kMaxLossSeconds - 0.3) << "the parts keep " << kept << " s of " << recorded << " s";
}

INSTANTIATE_TEST_SUITE_P(Containers, CrashRecovery, testing::Values("mkv", "mp4"));

class StopSignal : public RecorderTest, public testing::WithParamInterface<int> {};

TEST_P(StopSignal, StopsCleanlyAndClosesTheFile) {
  const std::string output = Path("stopped.mp4");
  ChildProcess recorder(RecorderCommand({"--size", "640x360", "-o", output}), Path("recorder"));
  WaitForRecording(Path("recorder.err"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  recorder.Signal(GetParam());
  const Finished run = recorder.Wait(30);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("video frames:"), std::string::npos) << "the summary: " << run.out;
  const inspect::MediaReport media = inspect::InspectMedia(output);
  ASSERT_TRUE(media.error.empty()) << media.error;
  EXPECT_FALSE(media.truncated);
  EXPECT_GT(media.containerDuration, 1.5) << "a closed MP4 states its duration";
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr);
  EXPECT_NEAR(video->duration, 2.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
}  // namespace kelvo::e2e
