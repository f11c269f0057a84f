// Audio against the video's time line: at one moment the test flashes the
// X screen white and puts a click into a PulseAudio source (a pipe that the
// test feeds in real time); in the recording, the first white frame and
// the click's first sample lie within 40 ms of each other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <thread>

#include "media_inspection.h"
#include "pulse_server.h"
#include "recorder_fixture.h"
#include "support/wait_until.h"
#include "virtual_display.h"

namespace kelvo::e2e {
namespace {

constexpr int kRate = 48000;
constexpr int kBlockFrames = 480;  // 10 ms

// A window over the whole screen, black until Flash makes it white.
class FlashWindow {
 public:
  explicit FlashWindow(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {screen_->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, screen_->width_in_pixels,
                      screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    xcb_aux_sync();
  }
  ~FlashWindow() { xcb_disconnect(connection_); }
  bool Open() const { return screen_ != nullptr; }
  void Flash() {
    const uint32_t white = screen_->white_pixel;
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &white);
    xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
    xcb_aux_sync();
  }

 private:
  // Until the server has done what was asked.
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
};

// Feeds a pipe source 10 ms of mono audio every 10 ms: silence, and on
// request one block of a loud tone at the moment of the screen's flash.
class ClickFeed {
 public:
  ClickFeed(const std::string& fifo, FlashWindow& window) : window_(window) {
    // Never blocking: once nothing records the source the server stops
    // reading, and a full pipe must not hold up the end of the test.
    fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
  }
  ~ClickFeed() {
    thread_.request_stop();
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  void ClickSoon() { clickAsked_ = true; }
  bool Clicked() const { return clicked_; }

 private:
  void Run(const std::stop_token& stop) {
    std::vector<int16_t> silence(kBlockFrames, 0);
    std::vector<int16_t> click(kBlockFrames);
    for (int i = 0; i < kBlockFrames; ++i) {
      click[i] = static_cast<int16_t>(24000 * std::sin(2 * std::numbers::pi * 1000 * i / kRate));
    }
    auto deadline = std::chrono::steady_clock::now();
    while (!stop.stop_requested() && fd_ >= 0) {
      std::this_thread::sleep_until(deadline);
      deadline += std::chrono::milliseconds(10);
      const bool now = clickAsked_.exchange(false);
      if (now) window_.Flash();
      const std::vector<int16_t>& block = now ? click : silence;
      const ssize_t written = write(fd_, block.data(), block.size() * 2);
      if (now) clicked_ = written == static_cast<ssize_t>(block.size() * 2);
    }
  }
  FlashWindow& window_;
  int fd_ = -1;
  std::atomic<bool> clickAsked_{false};
  std::atomic<bool> clicked_{false};
  std::jthread thread_;
};

// The time of the first video frame whose picture is mostly white.
double FirstWhiteFrame(const std::string& path) {
  std::istringstream times(
      CommandOutput("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '" + path + "'"));
  const std::string pixels =
      CommandOutput("ffmpeg -nostdin -v error -i '" + path +
                    "' -map 0:v -vf scale=8:6 -fps_mode passthrough -f rawvideo -pix_fmt gray -");
  std::string time;
  for (size_t frame = 0; std::getline(times, time) && (frame + 1) * 48 <= pixels.size(); ++frame) {
    int sum = 0;
    for (size_t i = 0; i < 48; ++i) sum += static_cast<unsigned char>(pixels[frame * 48 + i]);
    if (sum / 48 > 200) return std::stod(time);
  }
  return -1.0;
}

// The time of the first loud sample of the first audio track.
double FirstLoudSample(const std::string& path, double trackStart) {
  const std::string bytes = CommandOutput("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -ac 1 -f s16le -");
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    if (std::abs(sample) > 8000) return trackStart + static_cast<double>(i / 2) / kRate;
  }
  return -1.0;
}

class AvSync : public RecorderTest {};

TEST_F(AvSync, AClickAndAFlashAtOneMomentAreRecordedWithin40Ms) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  PulseServer server(folder_);
  ASSERT_TRUE(server.Running()) << "pulseaudio did not start";
  const std::string fifo = Path("click.fifo");  // the module makes it
  ASSERT_GE(server.LoadModule("module-pipe-source",
                              "source_name=kelvo_click file=" + fifo + " format=s16le rate=48000 channels=1"),
            0);
  FlashWindow window(display.Name());
  ASSERT_TRUE(window.Open());
  ClickFeed feed(fifo, window);
  ASSERT_TRUE(feed.Open());

  // At 120 fps the picture itself is stamped within about two frame
  // intervals (17 ms) of its moment: the flash shows on the next grab, and
  // the converter hands out the frame it made at the request before. The
  // rest of the 40 ms is the audio's.
  const std::string output = Path("sync.mkv");
  ChildProcess recorder(
      RecorderCommand({"--video", "x11", "--display", display.Name(), "--rate", "120", "--cursor", "stream", "--audio",
                       "kelvo_click", "--audio-encoder", "PCM", "--seconds", "4", "-o", output}),
      Path("recorder"), server.ClientEnvironment());
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  feed.ClickSoon();
  ASSERT_TRUE(test::WaitUntil([&] { return feed.Clicked(); }, 5000));
  const Finished run = recorder.Wait(60);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const inspect::StreamReport* audio = media.FirstOfType("audio");
  ASSERT_NE(audio, nullptr) << media.error;
  ASSERT_FALSE(audio->times.empty());
  const double flash = FirstWhiteFrame(output);
  const double click = FirstLoudSample(output, audio->times.front());
  ASSERT_GT(flash, 0.5) << "no white frame";
  ASSERT_GT(click, 0.5) << "no click";
  EXPECT_NEAR(click, flash, 0.040) << "click at " << click << " s, flash at " << flash << " s";
}

}  // namespace
}  // namespace kelvo::e2e
