// The cursor drawn into the screen's picture: between a frame with the
// pointer at one place and a frame with it at another, the picture changes
// exactly around the two positions the 'mice' sidecar recorded, by the
// shape's size; with --cursor stream the picture does not change at all.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "sidecar_inspection.h"
#include "support/wait_until.h"
#include "virtual_display.h"

namespace kelvo::e2e {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

bool Xdotool(const std::string& display, const std::string& arguments) {
  return std::system(("DISPLAY=" + display + " xdotool " + arguments).c_str()) == 0;
}

std::vector<uint8_t> FrameAt(const std::string& path, double seconds) {
  const std::string text = CommandOutput("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + path +
                                         "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  return std::vector<uint8_t>(text.begin(), text.end());
}

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Pixels that differ clearly between the two pictures, inside and outside the boxes.
struct Changes {
  int inFirst = 0;
  int inSecond = 0;
  int elsewhere = 0;
};

Changes CountChanges(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const Box& first,
                     const Box& second) {
  Changes changes;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(a[at + c] - b[at + c]));
      if (difference < 48) continue;
      if (first.Contains(x, y))
        ++changes.inFirst;
      else if (second.Contains(x, y))
        ++changes.inSecond;
      else
        ++changes.elsewhere;
    }
  }
  return changes;
}

class CursorDrawing : public RecorderTest {};

TEST_F(CursorDrawing, ThePictureShowsTheShapeWhereTheSidecarRecordsIt) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  struct Case {
    const char* mode;
    bool drawn;
  };
  for (const Case& c : {Case{"both", true}, Case{"stream", false}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(Xdotool(display.Name(), "mousemove 100 120"));
    const std::string output = Path(std::string("cursor-") + c.mode + ".mkv");
    ChildProcess recorder(RecorderCommand({"--video", "x11", "--display", display.Name(), "--audio", "none", "--cursor",
                                           c.mode, "--seconds", "4", "-o", output}),
                          Path("recorder"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    ASSERT_TRUE(Xdotool(display.Name(), "mousemove 400 300"));
    const Finished run = recorder.Wait(60);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const inspect::SidecarReport data = inspect::InspectSidecar(inspect::SidecarPathFor(output));
    const auto cursor = data.OfKind("mice");
    ASSERT_FALSE(cursor.empty());
    ASSERT_TRUE(cursor.front()->cursor && cursor.back()->cursor);
    ASSERT_TRUE(cursor.front()->cursor->hasShape);
    const auto side = static_cast<int>(std::lround(std::sqrt(cursor.front()->cursor->shapeBytes / 4)));
    ASSERT_GT(side, 0);
    const inspect::CursorItem& a = *cursor.front()->cursor;
    const inspect::CursorItem& b = *cursor.back()->cursor;
    ASSERT_NE(a.x, b.x);
    // Wherever the hot spot lies in the shape, the shape lies within its size of the pointer.
    const Box first{a.x - side, a.y - side, a.x + side, a.y + side};
    const Box second{b.x - side, b.y - side, b.x + side, b.y + side};

    const std::vector<uint8_t> before = FrameAt(output, 1.0);
    const std::vector<uint8_t> after = FrameAt(output, 3.5);
    ASSERT_EQ(before.size(), static_cast<size_t>(kWidth) * kHeight * 3);
    ASSERT_EQ(after.size(), before.size());
    const Changes changes = CountChanges(before, after, first, second);
    EXPECT_LT(changes.elsewhere, 8) << "the picture changed away from the cursor";
    if (c.drawn) {
      EXPECT_GE(changes.inFirst, 10) << "the shape left " << a.x << "," << a.y;
      EXPECT_GE(changes.inSecond, 10) << "the shape arrived at " << b.x << "," << b.y;
    } else {
      EXPECT_LT(changes.inFirst + changes.inSecond, 8) << "--cursor stream draws nothing";
    }
  }
}

}  // namespace
}  // namespace kelvo::e2e
