// The cursor drawn into the screen's frames: the newest shape (premultiplied
// B G R A, as XFixes gives it) and position that the cursor feed set,
// composited over a 32-bit B G R A frame with its hot spot at the pointer.
// The feed's thread sets, the video worker's thread draws.
#pragma once

#include <cstdint>
#include <mutex>

#include "cursor_stream.h"

namespace kelvo::host {

// Premultiplied "over" of the shape onto the frame, clipped to it; (left, top)
// is where the shape's first pixel lands.
void CompositeCursor(const CursorShape& shape, int left, int top, uint8_t* frame, int width, int height, int stride);

class CursorOverlay {
 public:
  void SetShape(const CursorShape& shape);
  void SetState(const CursorState& state);
  // Draws the cursor into the frame when it is visible and has a shape;
  // the frame's first pixel is at (originX, originY) of the screen.
  void Draw(uint8_t* frame, int width, int height, int stride, int originX = 0, int originY = 0) const;

 private:
  mutable std::mutex mutex_;
  CursorShape shape_;
  CursorState state_;
  bool haveState_ = false;
};

}  // namespace kelvo::host
