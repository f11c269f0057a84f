// The cost of drawing the cursor into one 1920x1080 B G R A screen frame,
// as the screen source does for every frame it hands over: a 64x64 shape
// with soft edges (larger than the usual 24 to 48 pixels), at a position
// that moves between frames. Reference in the same run: copying the frame
// once, which every frame costs anyway.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cursor_overlay.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

kelvo::host::CursorShape SoftShape(int side) {
  kelvo::host::CursorShape shape;
  shape.width = shape.height = side;
  shape.hotspotX = shape.hotspotY = side / 4;
  shape.bgra.resize(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t* p = shape.bgra.data() + (static_cast<size_t>(y) * side + x) * 4;
      const auto alpha = static_cast<uint8_t>((x + y) * 255 / (2 * side - 2));
      p[0] = p[1] = p[2] = alpha / 2;  // premultiplied grey
      p[3] = alpha;
    }
  }
  return shape;
}

void BM_DrawCursor1080p(benchmark::State& state) {
  std::vector<uint8_t> frame(kFrameBytes, 0x80);
  kelvo::host::CursorOverlay overlay;
  overlay.SetShape(SoftShape(64));
  kelvo::host::CursorState cursor;
  int step = 0;
  for (auto _ : state) {
    cursor.x = 100 + (step * 37) % 1700;
    cursor.y = 100 + (step * 23) % 900;
    ++step;
    overlay.SetState(cursor);
    overlay.Draw(frame.data(), kWidth, kHeight, kWidth * 4);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawCursor1080p);

void BM_CopyFrame1080p(benchmark::State& state) {
  std::vector<uint8_t> source(kFrameBytes, 0x80);
  std::vector<uint8_t> frame(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(frame.data(), source.data(), kFrameBytes);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFrame1080p);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kelvo::bench::RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_DrawCursor1080p", "BM_CopyFrame1080p"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
