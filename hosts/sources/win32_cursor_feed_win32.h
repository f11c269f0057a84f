// Follows the Windows cursor for the 'mice' stream and for the cursor drawn
// into the picture: position (of the hot spot, in screen pixels), the
// three buttons and, when the cursor handle changes, the shape, read 60
// times a second. Publishes only what changed, to whichever of the two it
// was given. Runs while the object lives.
// A cursor whose shape the system will not give (another program's, on a
// system that keeps cursors per program) is drawn as the standard arrow.
#pragma once

#include <windows.h>

#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "cursor_overlay.h"
#include "cursor_stream.h"
#include "cursor_targets.h"

namespace kelvo::host {

class Win32CursorFeed {
 public:
  // Null with a reason when this desktop's cursor cannot be read.
  static std::unique_ptr<Win32CursorFeed> Start(Ref<CursorStream> stream, std::shared_ptr<CursorOverlay> overlay,
                                                std::string* error);
  Win32CursorFeed(const Win32CursorFeed&) = delete;
  Win32CursorFeed& operator=(const Win32CursorFeed&) = delete;

 private:
  Win32CursorFeed(Ref<CursorStream> stream, std::shared_ptr<CursorOverlay> overlay);
  void Run(const std::stop_token& stop);
  void PollOnce();

  const CursorTargets targets_;
  HCURSOR lastCursor_ = nullptr;
  bool haveState_ = false;
  CursorState last_;
  unsigned lastButtons_ = 0;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace kelvo::host
