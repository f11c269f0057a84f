/*
 * Plays a scripted cursor into a CursorStream, with position, click events and shape all derived
 * from the seconds since the thread began. The constructor starts that thread, and its loop
 * publishes one state per pass. A picture goes along only on the first pass and when the shape
 * changes, so the passes between carry just a state.
 */
#include "synthetic_cursor.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace kelvo::host {

namespace {

void SetPixel(CursorShape& shape, int x, int y, uint8_t value) {
  uint8_t* p = shape.bgra.data() + (static_cast<size_t>(y) * shape.width + x) * 4;
  p[0] = p[1] = p[2] = value;
  p[3] = 255;
}

CursorShape EmptyShape(int width, int height, int hotX, int hotY) {
  CursorShape shape;
  shape.width = width;
  shape.height = height;
  shape.hotspotX = hotX;
  shape.hotspotY = hotY;
  shape.bgra.assign(static_cast<size_t>(width) * height * 4, 0);
  return shape;
}

}  // namespace

CursorShape ArrowShape() {
  CursorShape shape = EmptyShape(12, 19, 0, 0);
  // Row y is filled from column 0 to min(y, 11), which stays inside the 12 columns: row 5 is black
  // at x 0 and 5 and white between. Rows 17 and 18 stay transparent.
  for (int y = 0; y < 17; ++y) {
    const int span = std::min(y, 11);
    for (int x = 0; x <= span; ++x) SetPixel(shape, x, y, x == 0 || x == span || y == 16 ? 0 : 255);
  }
  return shape;
}

CursorShape CrossShape() {
  CursorShape shape = EmptyShape(15, 15, 7, 7);
  for (int i = 0; i < 15; ++i) {
    SetPixel(shape, 7, i, 0);
    SetPixel(shape, i, 7, 0);
  }
  return shape;
}

CursorState SyntheticCursorAt(double t, int width, int height) {
  CursorState state;
  state.x = static_cast<int32_t>(width / 2 + (width / 3) * std::sin(2 * std::numbers::pi * 0.25 * t));
  state.y = static_cast<int32_t>(height / 2 + (height / 3) * std::sin(2 * std::numbers::pi * 0.37 * t));
  state.visible = true;
  const double inCycle = std::fmod(t, 2.0);
  // The window is one update wide, so about one pass reports the press: at t = 3.0 fmod gives 1.0,
  // and the release follows at 3.1.
  if (t >= 1.0 && inCycle >= 1.0 && inCycle < 1.0 + 1.0 / 60) state.event = kCursorPress | 1;
  if (t >= 1.0 && inCycle >= 1.1 && inCycle < 1.1 + 1.0 / 60) state.event = kCursorRelease | 1;
  return state;
}

SyntheticCursor::SyntheticCursor(Ref<CursorStream> stream, int width, int height)
    : stream_(std::move(stream)),
      width_(width),
      height_(height),
      thread_([this](const std::stop_token& stop) { Run(stop); }) {}

void SyntheticCursor::Run(const std::stop_token& stop) {
  const auto begin = std::chrono::steady_clock::now();
  auto deadline = begin;
  // No shape has the number -1, so the first pass publishes a picture too.
  int shownShape = -1;
  while (!stop.stop_requested()) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const int shape = static_cast<int>(t / 2.5) % 2;
    if (shape != shownShape) {
      const CursorShape picture = shape == 0 ? ArrowShape() : CrossShape();
      stream_->Publish(SyntheticCursorAt(t, width_, height_), &picture);
      shownShape = shape;
    } else {
      stream_->Publish(SyntheticCursorAt(t, width_, height_));
    }
    deadline += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(deadline);
  }
}

}  // namespace kelvo::host
