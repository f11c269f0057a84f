// Recording an X11 screen under Xvfb: the picture has the screen's size,
// the cursor that xdotool moves shows up at the places it was moved to in
// the cursor data, and a key that xdotool types arrives as a real keystroke.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "sidecar_inspection.h"

namespace kelvo::e2e {
namespace {

// An Xvfb server on a display it picks itself, ended with the test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    const ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got > 0) name_ = ":" + std::string(number, static_cast<size_t>(got - (number[got - 1] == '\n')));
    // The number can come before the server takes connections on a busy
    // machine: wait until a client gets in.
    for (int attempt = 0; !name_.empty() && attempt < 100; ++attempt) {
      if (std::system(("DISPLAY=" + name_ + " xdpyinfo >/dev/null 2>&1").c_str()) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class ScreenRecording : public RecorderTest {};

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

}  // namespace
}  // namespace kelvo::e2e
