// Where a followed cursor's changes go: the 'mice' stream, the overlay that
// draws the cursor into the screen's pictures, or both.
#pragma once

#include <memory>

#include "cursor_overlay.h"
#include "cursor_stream.h"
#include "host_ref.h"

namespace kelvo::host {

struct CursorTargets {
  Ref<CursorStream> stream;                // may be null: the cursor is only drawn
  std::shared_ptr<CursorOverlay> overlay;  // may be null: the cursor is only a stream

  // The state, with the shape when it changed, to each target there is.
  void Publish(const CursorState& state, const CursorShape* shape) const {
    if (overlay) {
      if (shape) overlay->SetShape(*shape);
      overlay->SetState(state);
    }
    if (stream) stream->Publish(state, shape);
  }
};

}  // namespace kelvo::host
