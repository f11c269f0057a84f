// The primary screen through GDI: BitBlt of the screen's device context
// into a top-down 32-bit DIB section. Slower than duplication, but there
// wherever a desktop is.
#pragma once

#include <memory>
#include <string>

#include "screen_grabber.h"

namespace kelvo::host {

// Null with a reason when the screen's device context cannot be had.
std::unique_ptr<ScreenGrabber> OpenGdiScreenGrab(std::string* why);

}  // namespace kelvo::host
