// A Windows cursor's picture as the 'mice' stream and the overlay take it:
// premultiplied B G R A rows top-down, with the hot spot. Cursors with an
// alpha channel keep it; colour cursors without one and monochrome cursors
// get their transparency from the AND mask (a monochrome cursor's
// inverting pixels, which cannot be shown over a recorded picture, are
// drawn black).
#pragma once

#include <windows.h>

#include <optional>

#include "cursor_stream.h"

namespace kelvo::host {

std::optional<CursorShape> ReadCursorShape(HCURSOR cursor);

}  // namespace kelvo::host
