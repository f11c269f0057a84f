// Recording a Wayland desktop's screen share: kelvo-record, asked for
// --video wayland, goes through the screen-cast portal to the PipeWire
// node of a headless compositor; the recording has the output's size and
// colours, follows a change of the picture, keeps the engine's frame grid
// while the screen stands still, and keeps the grant's restore token for
// the user alone, which a second recording takes up; a share that ends
// ends the recording with a readable file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "support/wait_until.h"
#include "wayland_desktop.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int red, green, blue;
};

// The frame's centre pixel and whether every pixel is within a few steps of it.
bool FrameIsOfColour(const std::vector<uint8_t>& rgb, Rgb want) {
  if (rgb.empty()) return false;
  // Limited-range YUV and back: a few steps of rounding either way.
  constexpr int kSlack = 6;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    if (std::abs(rgb[i] - want.red) > kSlack || std::abs(rgb[i + 1] - want.green) > kSlack ||
        std::abs(rgb[i + 2] - want.blue) > kSlack) {
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> LastFrameRgb(const std::string& path, int width, int height) {
  const std::string text =
      CommandOutput("ffmpeg -nostdin -v error -sseof -0.2 -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  if (text.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool Installed(const std::string& program) {
  if (program.front() == '/') return access(program.c_str(), X_OK) == 0;
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

class WaylandRecording : public RecorderTest {
 protected:
  void SetUp() override {
    for (const auto& [program, package] : WaylandDesktop::Programs()) {
      if (!Installed(program)) GTEST_SKIP() << program << " is missing (Debian package " << package << ")";
    }
    RecorderTest::SetUp();
  }
};

TEST_F(WaylandRecording, TheSharedScreenIsRecordedAndTheGrantKept) {
  // The compositor renders in software; the shim stands in for the GPU its portal backend insists on.
  WaylandDesktop desktop(folder_, 640, 480, "#2080C0", BinFolder() + "/libkelvo_screencopy_shim.so");
  ASSERT_EQ(desktop.Error(), "");
  const std::string output = Path("wayland.mkv");
  ChildProcess recorder(
      desktop.AsUser(RecorderCommand({"--video", "wayland", "--audio", "none", "--seconds", "3", "-o", output})),
      Path("recorder"), desktop.Environment());
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000))
      << ReadFile(Path("recorder.err"));
  // The screen stands still for a while, then changes once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(desktop.Paint("#C04020"));
  const Finished run = recorder.Wait(60);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr) << media.error;
  EXPECT_EQ(video->width, 640);
  EXPECT_EQ(video->height, 480);
  // The still screen sends next to nothing: the grid of 30 frames a second comes from repeats.
  EXPECT_GE(video->stats.count, 60);
  EXPECT_TRUE(FrameIsOfColour(FirstFrameRgb(output, 640, 480), {0x20, 0x80, 0xC0})) << "the first frame";
  EXPECT_TRUE(FrameIsOfColour(LastFrameRgb(output, 640, 480), {0xC0, 0x40, 0x20})) << "the last frame";

  const std::string token = folder_ + "/desktop/config/kelvo/screencast-token";
  ASSERT_TRUE(fs::exists(token)) << run.err;
  EXPECT_EQ(fs::status(token).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(ReadFile(token), "");

  // Again, with the kept grant. The compositor sends a picture only when it
  // changes: until then the recording is black, after that the new colour.
  ChildProcess again(desktop.AsUser(RecorderCommand(
                         {"--video", "wayland", "--audio", "none", "--seconds", "2", "-o", Path("again.mkv")})),
                     Path("again"), desktop.Environment());
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("again.err")).find("recording to") != std::string::npos; }, 30000))
      << ReadFile(Path("again.err"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(desktop.Paint("#40C020"));
  const Finished second = again.Wait(60);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(FrameIsOfColour(LastFrameRgb(Path("again.mkv"), 640, 480), {0x40, 0xC0, 0x20}));
  EXPECT_NE(ReadFile(token), "");
  // The portal handed the backend the kept grant: where the desktop shows a dialog, it stays shut.
  EXPECT_NE(desktop.Log("xdg-desktop-portal-wlr").find("restoring session from data"), std::string::npos);
}

TEST_F(WaylandRecording, AShareThatEndsEndsTheRecordingWithAReadableFile) {
  WaylandDesktop desktop(folder_, 320, 240, "#808080", BinFolder() + "/libkelvo_screencopy_shim.so");
  ASSERT_EQ(desktop.Error(), "");
  const std::string output = Path("ended.mkv");
  ChildProcess recorder(
      desktop.AsUser(RecorderCommand({"--video", "wayland", "--audio", "none", "--seconds", "30", "-o", output})),
      Path("recorder"), desktop.Environment());
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000))
      << ReadFile(Path("recorder.err"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The backend that serves the share goes, and its PipeWire node with it.
  desktop.End("xdg-desktop-portal-wlr");
  const Finished run = recorder.Wait(20);
  EXPECT_FALSE(run.timedOut) << "the recording went on without its screen";
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("the Wayland screen share ended"), std::string::npos) << run.err;
  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr) << media.error;
  EXPECT_GE(video->stats.count, 15);
}

TEST_F(WaylandRecording, CtrlCWhileTheDesktopAsksStopsWithoutAFile) {
  // The dialog stands open: a chooser that answers only when the compositor ends.
  WaylandDesktop desktop(folder_, 320, 240, "#808080", BinFolder() + "/libkelvo_screencopy_shim.so",
                         "swaymsg -t subscribe '[\"shutdown\"]'");
  ASSERT_EQ(desktop.Error(), "");
  const std::string output = Path("asked.mkv");
  ChildProcess recorder(desktop.AsUser(RecorderCommand({"--video", "wayland", "--audio", "none", "-o", output})),
                        Path("recorder"), desktop.Environment());
  ASSERT_TRUE(test::WaitUntil(
      [&] { return desktop.Log("xdg-desktop-portal-wlr").find("select sources method invoked") != std::string::npos; },
      30000))
      << ReadFile(Path("recorder.err"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recorder.Signal(SIGINT);
  // A tenth of a second when all is well; the bound only catches a wait that ignores the stop.
  const Finished run = recorder.Wait(5);
  EXPECT_FALSE(run.timedOut) << "Ctrl-C did not end the wait for the desktop";
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_NE(run.err.find("stopped while waiting for the desktop's answer"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(output));
}

// Where the share cannot be had, the recorder says why and records nothing.
class WaylandRecorderErrors : public RecorderTest {};

TEST_F(WaylandRecorderErrors, NoBusOrNoPortalIsReportedBeforeRecording) {
  if (!Installed("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is missing (Debian package dbus)";
  // A bus that starts no services: the portal is not there and cannot be activated.
  const std::string bus = Path("bus");
  std::ofstream(Path("bus.conf")) << "<busconfig><type>session</type><listen>unix:path=" << bus
                                  << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                  << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                  << "</policy></busconfig>";
  ChildProcess daemon({"dbus-daemon", "--config-file=" + Path("bus.conf"), "--nofork", "--nopidfile"}, Path("dbus"));
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(bus); })) << ReadFile(Path("dbus.err"));
  struct Case {
    const char* what;
    std::string busAddress;
    const char* message;
  };
  const Case cases[] = {
      {"no-bus", "unix:path=" + Path("no-bus"), "--video wayland: cannot reach the session bus"},
      {"no-portal", "unix:path=" + bus, "--video wayland: the desktop offers no screen-cast portal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = Path(std::string(c.what) + ".mkv");
    const Finished run =
        RunProgram(RecorderCommand({"--video", "wayland", "--audio", "none", "--seconds", "1", "-o", output}),
                   Path("recorder"), 30, {{"DBUS_SESSION_BUS_ADDRESS", c.busAddress}});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(output));
  }
  daemon.Signal(SIGTERM);
  daemon.Wait(5);
}

}  // namespace
}  // namespace kelvo::e2e
