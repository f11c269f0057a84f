/*
 * Keeps the latest cursor shape and state and blends them into a frame on request. The setters and
 * Draw take the same mutex, and Draw holds it while blending, so a shape cannot change halfway
 * through. Nothing is drawn until a state has been set.
 */
#include "cursor_overlay.h"

#include <algorithm>

namespace kelvo::host {

void CompositeCursor(const CursorShape& shape, int left, int top, uint8_t* frame, int width, int height, int stride) {
  const int x0 = std::max(0, left);
  const int y0 = std::max(0, top);
  const int x1 = std::min(width, left + shape.width);
  const int y1 = std::min(height, top + shape.height);
  // Covers a cursor wholly outside the frame and a shape with fewer bytes than its size calls for.
  if (x0 >= x1 || y0 >= y1 || shape.bgra.size() < static_cast<size_t>(shape.width) * shape.height * 4) return;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = shape.bgra.data() + (static_cast<size_t>(y - top) * shape.width + (x0 - left)) * 4;
    uint8_t* dst = frame + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4;
    for (int x = x0; x < x1; ++x, src += 4, dst += 4) {
      const unsigned alpha = src[3];
      if (alpha == 0) continue;
      const unsigned keep = 255 - alpha;
      for (int c = 0; c < 3; ++c) {
        // dst * keep / 255, rounded, without a division.
        const unsigned scaled = dst[c] * keep + 128;
        // The source is already multiplied by its alpha, so it is simply added. With dst 200 and
        // keep 127, scaled is 25528 and the result 100, as 25400 / 255 rounds to. The cap stops a
        // colour larger than its alpha from wrapping round.
        dst[c] = static_cast<uint8_t>(std::min(255u, src[c] + ((scaled + (scaled >> 8)) >> 8)));
      }
    }
  }
}

void CursorOverlay::SetShape(const CursorShape& shape) {
  std::lock_guard<std::mutex> lock(mutex_);
  shape_ = shape;
}

void CursorOverlay::SetState(const CursorState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = state;
  haveState_ = true;
}

void CursorOverlay::Draw(uint8_t* frame, int width, int height, int stride, int originX, int originY) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!haveState_ || !state_.visible || shape_.width <= 0) return;
  CompositeCursor(shape_, state_.x - shape_.hotspotX - originX, state_.y - shape_.hotspotY - originY, frame, width,
                  height, stride);
}

}  // namespace kelvo::host
