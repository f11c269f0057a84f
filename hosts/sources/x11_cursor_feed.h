// Follows the X11 cursor for the 'mice' stream and for the cursor drawn
// into the picture: position, buttons and, when its serial changes, the
// shape, read through XFixes 60 times a second. Publishes only what
// changed, to whichever of the two it was given. Runs while the object lives.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "cursor_overlay.h"
#include "cursor_stream.h"
#include "cursor_targets.h"
#include "x11_display.h"

namespace kelvo::host {

class X11CursorFeed {
 public:
  // Null with a reason when the display or XFixes is missing.
  static std::unique_ptr<X11CursorFeed> Start(const std::string& displayName, Ref<CursorStream> stream,
                                              std::shared_ptr<CursorOverlay> overlay, std::string* error);
  X11CursorFeed(const X11CursorFeed&) = delete;
  X11CursorFeed& operator=(const X11CursorFeed&) = delete;

 private:
  X11CursorFeed(std::unique_ptr<X11Display> display, Ref<CursorStream> stream, std::shared_ptr<CursorOverlay> overlay);
  void Run(const std::stop_token& stop);
  bool PollOnce();

  std::unique_ptr<X11Display> display_;
  const CursorTargets targets_;
  uint32_t lastSerial_ = 0;
  bool haveState_ = false;
  CursorState last_;
  uint16_t lastButtons_ = 0;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace kelvo::host
