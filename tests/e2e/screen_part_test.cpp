// Recording one monitor or one window of an Xvfb screen that has two RandR
// monitors and a window of a known colour: the listings show them, a part
// or crop that is not there is refused, the
// recording has the chosen rectangle's size with the window's colour where
// the window is (a --crop within it) and the cursor where it is on it, a
// window that shrinks is followed,
// and one that is closed ends the recording with its reason and a
// readable file.
#include <signal.h>

#include <chrono>
#include <thread>

#include "recorder_fixture.h"
#include "support/wait_until.h"
#include "virtual_display.h"

namespace kelvo::e2e {
namespace {

constexpr const char* kWindowName = "Kelvo blue";
// On the 640x480 screen: the window lies on the right monitor at (10, 40) of it.
constexpr const char* kWindowGeometry = "200x100+330+40";

struct Colour {
  int r, g, b;
};
constexpr Colour kBlue = {0, 0, 255};
constexpr Colour kBlack = {0, 0, 0};

class ScreenPartRecording : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_FALSE(display_.Name().empty()) << "Xvfb did not start";
    window_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{BinFolder() + "/x11_test_window", display_.Name(), kWindowName, "0000ff",
                                 kWindowGeometry, "LEFT-1=320x480+0+0", "RIGHT-1=320x480+320+0"},
        Path("window"));
    ASSERT_TRUE(test::WaitUntil([&] { return ReadFile(Path("window.out")).find('\n') != std::string::npos; }))
        << ReadFile(Path("window.err"));
    const std::string ready = ReadFile(Path("window.out"));
    ASSERT_EQ(ready.rfind("ready 0x", 0), 0u) << ready;
    windowId_ = ready.substr(6, ready.find('\n') - 6);
  }
  void TearDown() override {
    window_.reset();
    RecorderTest::TearDown();
  }
  void CloseWindow() {
    window_->Signal(SIGKILL);
    window_->Wait(10);
  }

  VirtualDisplay display_;
  std::unique_ptr<ChildProcess> window_;
  std::string windowId_;
};

std::vector<uint8_t> FrameAt(const std::string& path, double seconds) {
  const std::string text = CommandOutput("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + path +
                                         "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Within what the encoder's 4:2:0 and limited range leave of a colour.
bool Near(const std::vector<uint8_t>& rgb, int width, int x, int y, Colour colour) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return std::abs(rgb[at] - colour.r) < 40 && std::abs(rgb[at + 1] - colour.g) < 40 &&
         std::abs(rgb[at + 2] - colour.b) < 40;
}

TEST_F(ScreenPartRecording, ListingsShowTheMonitorsAndTheWindow) {
  const Finished monitors = RunProgram({BinFolder() + "/kelvo-record", "--list-monitors", "--display", display_.Name()},
                                       Path("monitors"), 30);
  ASSERT_EQ(monitors.exitCode, 0) << monitors.err;
  EXPECT_NE(monitors.out.find("0  LEFT-1  320x480+0+0\n1  RIGHT-1  320x480+320+0\n"), std::string::npos)
      << monitors.out;
  const Finished windows =
      RunProgram({BinFolder() + "/kelvo-record", "--list-windows", "--display", display_.Name()}, Path("windows"), 30);
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  EXPECT_NE(windows.out.find(std::string(kWindowGeometry) + "  " + kWindowName + "\n"), std::string::npos)
      << windows.out;
  EXPECT_NE(windows.out.find(windowId_.substr(2)), std::string::npos) << windows.out;
}

TEST_F(ScreenPartRecording, WhatIsNotThereIsRefusedBeforeRecording) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--monitor", "RIGHT-1", "--crop", "0,0,320,99"}, "--crop lies outside the 320x480 picture of monitor RIGHT-1"},
      {{"--window", kWindowName, "--crop", "0,0,99,100"},
       "--crop lies outside the 200x100 picture of the window " + windowId_ + " (\"" + kWindowName + "\")"},
      {{"--monitor", "3"}, "no monitor '3' (there are: 0 LEFT-1, 1 RIGHT-1"},
      {{"--window", "Kelvo red"}, "no window is named 'Kelvo red'"},
      {{"--window", "0x7654321"}, "there is no window 0x7654321"},
  };
  for (const auto& [choice, message] : cases) {
    std::vector<std::string> arguments = {"--display", display_.Name(),    "--audio", "none", "--seconds", "1",
                                          "-o",        Path("refused.mkv")};
    arguments.insert(arguments.end(), choice.begin(), choice.end());
    const Finished run = Record(arguments, 60);
    EXPECT_EQ(run.exitCode, 3) << message;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

struct Probe {
  int x, y;
  Colour colour;
};

struct PartCase {
  const char* name;
  std::vector<std::string> choice;  // "ID" stands for the window's id
  int width, height;
  std::vector<Probe> probes;
};

TEST_F(ScreenPartRecording, TheChosenRectangleIsRecorded) {
  const PartCase cases[] = {
      {"right monitor by name",
       {"--monitor", "RIGHT-1"},
       320,
       480,
       {{110, 90, kBlue}, {5, 300, kBlack}, {300, 60, kBlack}}},
      {"right monitor by number", {"--monitor", "1"}, 320, 480, {{20, 50, kBlue}, {20, 20, kBlack}}},
      {"left monitor", {"--monitor", "LEFT-1"}, 320, 480, {{110, 90, kBlack}, {315, 60, kBlack}}},
      {"monitor cropped",
       {"--monitor", "RIGHT-1", "--crop", "0,30,219,149"},
       220,
       120,
       {{110, 60, kBlue}, {5, 5, kBlack}, {215, 115, kBlack}}},
      {"window by name", {"--window", kWindowName}, 200, 100, {{1, 1, kBlue}, {100, 50, kBlue}, {198, 98, kBlue}}},
      {"window by id, cropped",
       {"--window", "ID", "--crop", "100,50,199,99"},
       100,
       50,
       {{2, 2, kBlue}, {97, 47, kBlue}}},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = Path(std::string(c.name) + ".mkv");
    std::vector<std::string> arguments = {
        "--display", display_.Name(), "--audio", "none", "--no-cursor", "--seconds", "1", "-o", output};
    for (const std::string& argument : c.choice) arguments.push_back(argument == "ID" ? windowId_ : argument);
    const Finished run = Record(arguments, 60);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> frame = FirstFrameRgb(output, c.width, c.height);
    ASSERT_FALSE(frame.empty()) << "the picture is not " << c.width << "x" << c.height;
    for (const Probe& probe : c.probes) {
      EXPECT_TRUE(Near(frame, c.width, probe.x, probe.y, probe.colour)) << "at " << probe.x << "," << probe.y;
    }
  }
}

TEST_F(ScreenPartRecording, TheCursorIsDrawnWhereItIsOnTheMonitor) {
  // At (20, 300) of the right monitor; drawn at screen coordinates it would
  // fall outside the monitor's picture.
  ASSERT_EQ(std::system(("DISPLAY=" + display_.Name() + " xdotool mousemove 340 300").c_str()), 0);
  const std::string output = Path("cursor.mkv");
  const Finished run = Record({"--display", display_.Name(), "--monitor", "RIGHT-1", "--audio", "none", "--cursor",
                               "draw", "--seconds", "1", "-o", output},
                              60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Half a second in: the first frames may be grabbed before the feed has read the pointer.
  const std::vector<uint8_t> frame = FrameRgbAt(output, 0.5, 320, 480);
  ASSERT_FALSE(frame.empty());
  int nearPointer = 0;
  int elsewhere = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (Near(frame, 320, x, y, kBlack) || Near(frame, 320, x, y, kBlue)) continue;
      const bool near = std::abs(x - 20) <= 16 && std::abs(y - 300) <= 16;
      ++(near ? nearPointer : elsewhere);
    }
  }
  EXPECT_GE(nearPointer, 10) << "the cursor's shape at the pointer";
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(ScreenPartRecording, AWindowIsFollowedAsItShrinksAndItsClosingEndsTheRecording) {
  const std::string output = Path("followed.mkv");
  ChildProcess recorder(RecorderCommand({"--display", display_.Name(), "--window", windowId_, "--audio", "none",
                                         "--no-cursor", "--seconds", "60", "-o", output}),
                        Path("recorder"));
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Half the size: read at the old size, three quarters of the picture would be the black screen.
  ASSERT_EQ(std::system(("DISPLAY=" + display_.Name() + " xdotool windowsize " + windowId_ + " 100 50").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  CloseWindow();
  const Finished run = recorder.Wait(30);
  ASSERT_FALSE(run.timedOut) << "the recording went on without its window";
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("the window " + windowId_ + " (\"" + kWindowName + "\") was closed"), std::string::npos)
      << run.err;
  const std::string duration =
      CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + output + "'");
  ASSERT_FALSE(duration.empty()) << "ffprobe cannot read the file";
  const double seconds = std::stod(duration);
  EXPECT_GE(seconds, 2.0);
  const std::vector<uint8_t> late = FrameAt(output, seconds - 0.3);
  ASSERT_EQ(late.size(), 200u * 100u * 3u) << "the recording keeps its size";
  for (const Probe& probe : {Probe{10, 10, kBlue}, Probe{190, 90, kBlue}, Probe{150, 20, kBlue}}) {
    EXPECT_TRUE(Near(late, 200, probe.x, probe.y, probe.colour)) << "at " << probe.x << "," << probe.y;
  }
}

}  // namespace
}  // namespace kelvo::e2e
