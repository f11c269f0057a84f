// What kelvo-record says and when it stops: --quiet prints nothing at all
// for a good recording (the libraries' own messages go to the engine's
// log), and the first SIGINT or SIGTERM ends it, whether it is recording or
// blocked before the recording began.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "recorder_fixture.h"
#include "support/wait_until.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;

class RecorderMessages : public RecorderTest {};

TEST_F(RecorderMessages, QuietPrintsNothingAndTheLibrariesWriteToTheLog) {
  const std::string output = Path("quiet.mkv");
  const Finished run = Record({"-q", "--seconds", "2", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The AAC encoder's statistics and libx264's summary, which went to the terminal before.
  const std::string log = ReadFile(output + ".log");
  EXPECT_NE(log.find("[libav][aac @"), std::string::npos) << log;
  EXPECT_NE(log.find("[x264]"), std::string::npos) << log;
  EXPECT_NE(CommandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + output + "'"), "");
}

TEST_F(RecorderMessages, TheFirstStopSignalEndsTheRecorder) {
  struct Case {
    const char* name;
    int signal;
    bool blockedBeforeRecording;  // the output is a FIFO that nobody reads
  };
  const Case cases[] = {
      {"SIGINT while recording", SIGINT, false},
      {"SIGTERM while recording", SIGTERM, false},
      {"SIGINT while opening a FIFO", SIGINT, true},
      {"SIGTERM while opening a FIFO", SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output =
        Path(std::string(c.blockedBeforeRecording ? "fifo" : "stop") + "-" + std::to_string(c.signal) + ".mkv");
    if (c.blockedBeforeRecording) {
      ASSERT_EQ(mkfifo(output.c_str(), 0644), 0);
    }
    ChildProcess recorder(RecorderCommand({"--audio", "none", "-o", output}), Path("recorder"));
    if (c.blockedBeforeRecording) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    } else {
      // Recording once the status says so.
      ASSERT_TRUE(test::WaitUntil(
          [&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000));
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    recorder.Signal(c.signal);
    const Finished run = recorder.Wait(20);
    ASSERT_FALSE(run.timedOut) << "the first signal did not stop the recorder";
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << " instead of stopping";
    if (c.blockedBeforeRecording) {
      EXPECT_NE(run.exitCode, 0);
      EXPECT_NE(run.err.find("kelvo-record: "), std::string::npos) << run.err;
      EXPECT_TRUE(fs::is_fifo(output)) << "the FIFO was replaced";
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_NE(CommandOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" +
                              output + "'"),
                "");
    }
  }
}

}  // namespace
}  // namespace kelvo::e2e
