// Recording an X11 screen under Xvfb: the picture has the screen's size,
// the cursor that xdotool moves shows up at the places it was moved to in
// the cursor data, and a key that xdotool types arrives as a real keystroke;
// a server that stalls gives late frames that the status line and the
// summary count alike, and a server that is lost stops the recording with
// an error and a file that can be read.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "sidecar_inspection.h"
#include "support/wait_until.h"
#include "virtual_display.h"

namespace kelvo::e2e {
namespace {

class ScreenRecording : public RecorderTest {
 protected:
  // The recorder started with Path("recorder") has said that it records.
  bool RecordingBegan() const {
    return test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; },
                           30000);
  }
};

bool Xdotool(const std::string& display, const std::string& arguments) {
  return std::system(("DISPLAY=" + display + " xdotool " + arguments).c_str()) == 0;
}

TEST_F(ScreenRecording, CursorMovesAndKeysAreRecorded) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  ASSERT_TRUE(Xdotool(display.Name(), "mousemove 10 10"));

  const std::string output = Path("screen.mkv");
  ChildProcess recorder(RecorderCommand({"--video", "x11", "--display", display.Name(), "--keys", "--audio", "none",
                                         "--seconds", "4", "-o", output}),
                        Path("recorder"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(Xdotool(display.Name(), "mousemove 100 200"));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(Xdotool(display.Name(), "mousemove 400 300"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(Xdotool(display.Name(), "key a"));
  const Finished run = recorder.Wait(60);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr) << media.error;
  EXPECT_EQ(video->width, 640);
  EXPECT_EQ(video->height, 480);
  EXPECT_GE(video->stats.count, 60);

  const inspect::SidecarReport data = inspect::InspectSidecar(inspect::SidecarPathFor(output));
  const auto cursor = data.OfKind("mice");
  ASSERT_FALSE(cursor.empty());
  EXPECT_TRUE(cursor.front()->cursor->hasShape);
  const auto seenAt = [&](int x, int y) {
    for (const auto* item : cursor) {
      if (item->cursor && item->cursor->x == x && item->cursor->y == y) return item->time100ns.value_or(-1);
    }
    return int64_t{-1};
  };
  const int64_t first = seenAt(100, 200);
  const int64_t second = seenAt(400, 300);
  EXPECT_GE(first, 0) << "the cursor at 100,200 was not recorded";
  EXPECT_GT(second, first) << "the cursor at 400,300 was not recorded after 100,200";

  const auto keys = data.OfKind("keyb");
  bool down = false, up = false;
  for (const auto* item : keys) {
    const nlohmann::json key = nlohmann::json::parse(item->text);
    if (key["key"] != "a") continue;
    EXPECT_EQ(key["origin"], "x11");
    EXPECT_GT(key["keycode"].get<int>(), 0);
    down |= key["event"] == "down";
    up |= key["event"] == "up";
  }
  EXPECT_TRUE(down && up) << keys.size() << " keystrokes recorded";
}

// The late-frame count of the last "late N (max ...)" in the text.
std::optional<int> LastLateCount(const std::string& text) {
  static const std::regex late("late ([0-9]+) \\(max");
  std::optional<int> count;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), late); it != std::sregex_iterator(); ++it) {
    count = std::stoi((*it)[1].str());
  }
  return count;
}

TEST_F(ScreenRecording, LateFramesOfAStalledServerCountAlikeLiveAndInTheSummary) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  ChildProcess recorder(RecorderCommand({"--video", "x11", "--display", display.Name(), "--audio", "none", "--seconds",
                                         "4", "--status-interval", "0.25", "-o", Path("stall.mkv")}),
                        Path("recorder"));
  ASSERT_TRUE(RecordingBegan());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  display.Freeze();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  display.Thaw();
  const Finished run = recorder.Wait(60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::optional<int> live = LastLateCount(run.err);
  const size_t framesLine = run.out.find("video frames:");
  ASSERT_NE(framesLine, std::string::npos) << run.out;
  const std::optional<int> summary =
      LastLateCount(run.out.substr(framesLine, run.out.find('\n', framesLine) - framesLine));
  ASSERT_TRUE(live.has_value()) << run.err;
  ASSERT_TRUE(summary.has_value()) << run.out;
  EXPECT_GE(*live, 1) << "a 400 ms stall of the server makes at least one frame late";
  // The summary counts to the end, the last status line a little before it.
  EXPECT_GE(*summary, *live) << run.err << run.out;
}

TEST_F(ScreenRecording, ALostDisplayStopsTheRecordingWithAnErrorAndAReadableFile) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  const std::string output = Path("lost.mkv");
  ChildProcess recorder(
      RecorderCommand({"--video", "x11", "--display", display.Name(), "--seconds", "60", "-o", output}),
      Path("recorder"));
  ASSERT_TRUE(RecordingBegan());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  display.Kill();
  const Finished run = recorder.Wait(30);
  ASSERT_FALSE(run.timedOut) << "the recording went on without its display";
  EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("the X display " + display.Name() + " was lost"), std::string::npos) << run.err;
  const std::string frames = CommandOutput(
      "ffprobe -v error -count_frames -select_streams v -show_entries "
      "stream=nb_read_frames -of csv=p=0 '" +
      output + "'");
  ASSERT_FALSE(frames.empty()) << "ffprobe cannot read the file";
  EXPECT_GE(std::stoi(frames), 10) << "the frames before the loss are kept";
}

}  // namespace
}  // namespace kelvo::e2e
