// What of the X screen a recording reads: the whole screen, one monitor's
// rectangle, or one window, followed as it moves and changes size (the
// engine's converter scales a changed size to the recording's).
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "screen_rect.h"
#include "x11_display.h"

namespace kelvo::host {

// Both empty: the whole screen.
struct CaptureChoice {
  std::string window;   // an id (hex or decimal) or a name
  std::string monitor;  // a number from 0 or a RandR name
};

class X11CaptureArea {
 public:
  // None with a reason when the window or monitor is not there.
  static std::optional<X11CaptureArea> Choose(const X11Display& display, const CaptureChoice& choice,
                                              std::string* error);

  // The size the recording starts with (even numbers).
  ScreenRect Initial() const noexcept { return initial_; }
  // The rectangle to read now, on the screen (empty while a window lies
  // off it); none once the window is gone.
  std::optional<ScreenRect> Current(const X11Display& display) const;
  // "the window 0x1a00003 (\"Terminal\")", "monitor HDMI-1", "the screen".
  const std::string& Description() const noexcept { return description_; }

 private:
  ScreenRect initial_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  std::string description_;
};

}  // namespace kelvo::host
