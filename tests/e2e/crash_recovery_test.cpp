// A recorder killed with SIGKILL after 3 s leaves a Matroska or fragmented
// MP4 file that ffprobe reads and that holds at least 2 s of video; Ctrl-C
// and SIGTERM stop the recording cleanly and close the file.
#include <signal.h>

#include <chrono>
#include <thread>

#include "media_inspection.h"
#include "recorder_fixture.h"

namespace kelvo::e2e {
namespace {

// Waits until the recorder says that it records.
void WaitForRecording(const std::string& errFile) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFile(errFile).find("recording to") == std::string::npos) {
    if (std::chrono::steady_clock::now() >= limit) FAIL() << "the recorder did not begin within 30 s:\n" << ReadFile(errFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class CrashRecovery : public RecorderTest, public testing::WithParamInterface<const char*> {};

TEST_P(CrashRecovery, KilledRecordingStaysReadable) {
  const std::string output = Path(std::string("killed.") + GetParam());
  ChildProcess recorder(RecorderCommand({"--size", "640x360", "--cursor", "--seconds", "60", "-o", output}),
                        Path("recorder"));
  // Three seconds of recording, counted from the moment the recorder says it has begun.
  WaitForRecording(Path("recorder.err"));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  recorder.Signal(SIGKILL);
  const Finished run = recorder.Wait(10);
  ASSERT_EQ(run.signal, SIGKILL);

  const std::string probe =
      CommandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" + output + "'");
  EXPECT_EQ(probe, "h264\n") << "ffprobe cannot read the cut file";
  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr) << media.error;
  EXPECT_GE(video->duration, 2.0);
  EXPECT_EQ(video->stats.nonIncreasing, 0);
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
