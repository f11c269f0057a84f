#include "win32_cursor_feed_win32.h"

#include <chrono>

#include "cursor_shape_win32.h"

namespace kelvo::host {

namespace {

constexpr int kButtonKeys[3] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};

bool ReadCursor(CURSORINFO* info) {
  *info = CURSORINFO{};
  info->cbSize = sizeof *info;
  return GetCursorInfo(info) != 0;
}

unsigned PressedButtons() {
  unsigned buttons = 0;
  for (int b = 0; b < 3; ++b) {
    if (GetAsyncKeyState(kButtonKeys[b]) & 0x8000) buttons |= 1u << b;
  }
  return buttons;
}

}  // namespace

std::unique_ptr<Win32CursorFeed> Win32CursorFeed::Start(Ref<CursorStream> stream,
                                                        std::shared_ptr<CursorOverlay> overlay, std::string* error) {
  CURSORINFO info;
  if (!ReadCursor(&info)) {
    *error =
        "the cursor of this desktop cannot be read (GetCursorInfo failed with " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  return std::unique_ptr<Win32CursorFeed>(new Win32CursorFeed(std::move(stream), std::move(overlay)));
}

Win32CursorFeed::Win32CursorFeed(Ref<CursorStream> stream, std::shared_ptr<CursorOverlay> overlay)
    : targets_{std::move(stream), std::move(overlay)}, thread_([this](const std::stop_token& stop) { Run(stop); }) {}

void Win32CursorFeed::PollOnce() {
  CURSORINFO info;
  if (!ReadCursor(&info)) return;
  CursorState state;
  state.x = info.ptScreenPos.x;
  state.y = info.ptScreenPos.y;
  state.visible = (info.flags & CURSOR_SHOWING) != 0 && info.hCursor != nullptr;
  const unsigned buttons = PressedButtons();
  for (int b = 0; b < 3 && state.event == 0; ++b) {
    const bool was = lastButtons_ & (1u << b);
    const bool is = buttons & (1u << b);
    if (is != was) {
      state.event = (is ? kCursorPress : kCursorRelease) | (b + 1);
      // One change a poll: the others are seen as changes at the next one.
      lastButtons_ ^= 1u << b;
    }
  }

  std::optional<CursorShape> shape;
  if (info.hCursor && (info.hCursor != lastCursor_ || !haveState_)) {
    shape = ReadCursorShape(info.hCursor);
    if (shape) {
      lastCursor_ = info.hCursor;
    } else if (targets_.overlay && GetLastError() == ERROR_INVALID_CURSOR_HANDLE) {
      // A system that keeps each program's cursors to itself (Wine) names
      // another program's cursor but will not show it: the picture gets
      // the standard arrow at the true position, the stream no shape.
      lastCursor_ = info.hCursor;
      if (std::optional<CursorShape> arrow = ReadCursorShape(LoadCursor(nullptr, IDC_ARROW))) {
        targets_.overlay->SetShape(*arrow);
      }
    }
  }
  if (shape) {
    targets_.Publish(state, &*shape);
  } else if (!haveState_ || state.x != last_.x || state.y != last_.y || state.visible != last_.visible ||
             state.event != 0) {
    targets_.Publish(state, nullptr);
  }
  last_ = state;
  haveState_ = true;
}

void Win32CursorFeed::Run(const std::stop_token& stop) {
  auto deadline = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    PollOnce();
    deadline += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(deadline);
  }
}

}  // namespace kelvo::host
