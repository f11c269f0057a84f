// Control while recording through lines on standard input (a pipe): a
// marker with a text, a pause and a resume, then a stop; SIGUSR1 adds a
// marker without --markers; no marker comes by itself. Each is announced,
// the pause is cut out of the recording, the markers land in the sidecar
// and are the file's chapters. While it records, the recorder's memory is
// kept out of transparent huge pages.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "sidecar_inspection.h"
#include "support/wait_until.h"

namespace kelvo::e2e {
namespace {

class RecordingControl : public RecorderTest {};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_F(RecordingControl, LinesOnStandardInputPauseMarkAndStop) {
  const std::string fifo = Path("control");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string output = Path("controlled.mkv");
  ChildProcess recorder(RecorderCommand({"--size", "640x360", "-o", output}), Path("recorder"), {}, fifo);
  // Opening blocks until the recorder has opened its end.
  const int control = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(control, 0);
  const auto send = [&](const std::string& line) {
    ASSERT_EQ(write(control, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000));
  const std::string status = ReadFile("/proc/" + std::to_string(recorder.Pid()) + "/status");
  if (status.find("THP_enabled:") != std::string::npos) {
    EXPECT_NE(status.find("THP_enabled:\t0"), std::string::npos) << status;
  }
  Sleep(1000);
  send("marker intro\n");
  Sleep(500);
  send("p\n");
  Sleep(1200);
  send("resume\n");
  Sleep(800);
  recorder.Signal(SIGUSR1);
  Sleep(400);
  send("bogus\n");
  send("q\n");
  const Finished run = recorder.Wait(60);
  close(control);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* said :
       {"marker 1001 (intro)", "paused", "recording again", "marker 1002 (signal)", "'bogus' is none of"}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << " in:\n" << run.err;
  }

  std::smatch times;
  ASSERT_TRUE(std::regex_search(run.out, times, std::regex(R"(recorded ([0-9.]+) s \(([0-9.]+) s with pauses\))")))
      << run.out;
  const double recorded = std::stod(times[1]);
  const double elapsed = std::stod(times[2]);
  EXPECT_NEAR(elapsed - recorded, 1.2, 0.3) << "the pause is cut out";
  EXPECT_LT(elapsed, 10.0) << "q stopped the recording";
  const inspect::MediaReport media = inspect::InspectMedia(output);
  ASSERT_NE(media.FirstOfType("video"), nullptr) << media.error;
  EXPECT_NEAR(media.FirstOfType("video")->duration, recorded, 0.2);

  const inspect::SidecarReport data = inspect::InspectSidecar(inspect::SidecarPathFor(output));
  const auto markers = data.OfKind("mark");
  ASSERT_EQ(markers.size(), 2u) << "the two asked for, none by itself";
  const std::string lines = ReadFile(inspect::SidecarPathFor(output));
  EXPECT_NE(lines.find(R"("kind":"mark")"), std::string::npos) << "labelled by the stream's code:\n" << lines;
  EXPECT_EQ(lines.find(R"("kind":"data")"), std::string::npos) << lines;
  const auto first = nlohmann::json::parse(markers[0]->text);
  const auto second = nlohmann::json::parse(markers[1]->text);
  EXPECT_EQ(first["label"], "intro");
  EXPECT_EQ(first["origin"], "line");
  EXPECT_FALSE(second.contains("label")) << "a marker without a text is named by its number";
  EXPECT_EQ(second["origin"], "signal");
  EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries chapter_tags=title -of csv=p=0 '" + output + "'"),
            "intro\nMarker 1002\n")
      << "each marker is a chapter";
  EXPECT_NEAR(static_cast<double>(*markers[0]->time100ns) / 1e7, 1.0, 0.3);
  EXPECT_NEAR(static_cast<double>(*markers[1]->time100ns) / 1e7, 2.3, 0.4) << "on the time line without the pause";
}

}  // namespace
}  // namespace kelvo::e2e
