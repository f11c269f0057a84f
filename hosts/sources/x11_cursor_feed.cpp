#include "x11_cursor_feed.h"

#include <xcb/xfixes.h>

#include <chrono>
#include <cstring>

#include "xcb_reply.h"

namespace kelvo::host {

namespace {

constexpr uint16_t kButtonMasks[3] = {XCB_BUTTON_MASK_1, XCB_BUTTON_MASK_2, XCB_BUTTON_MASK_3};

bool HasXFixes(xcb_connection_t* c) {
  const XcbReply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
  return version && version->major_version >= 1;
}

}  // namespace

std::unique_ptr<X11CursorFeed> X11CursorFeed::Start(const std::string& displayName, Ref<CursorStream> stream,
                                                    std::shared_ptr<CursorOverlay> overlay, std::string* error) {
  std::unique_ptr<X11Display> display = X11Display::Open(displayName, error);
  if (!display) return nullptr;
  if (!HasXFixes(display->Connection())) {
    *error = "the X server has no XFixes extension: the cursor cannot be followed";
    return nullptr;
  }
  return std::unique_ptr<X11CursorFeed>(new X11CursorFeed(std::move(display), std::move(stream), std::move(overlay)));
}

X11CursorFeed::X11CursorFeed(std::unique_ptr<X11Display> display, Ref<CursorStream> stream,
                             std::shared_ptr<CursorOverlay> overlay)
    : display_(std::move(display)),
      targets_{std::move(stream), std::move(overlay)},
      thread_([this](const std::stop_token& stop) { Run(stop); }) {}

bool X11CursorFeed::PollOnce() {
  xcb_connection_t* c = display_->Connection();
  xcb_xfixes_get_cursor_image_cookie_t imageCookie = xcb_xfixes_get_cursor_image(c);
  xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, display_->Root());
  const XcbReply<xcb_xfixes_get_cursor_image_reply_t> image(xcb_xfixes_get_cursor_image_reply(c, imageCookie, nullptr));
  const XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, pointerCookie, nullptr));
  if (!image || !pointer) return !xcb_connection_has_error(c);
  CursorState state;
  state.x = image->x;
  state.y = image->y;
  state.visible = pointer->same_screen != 0;
  const uint16_t buttons = pointer->mask;
  for (int b = 0; b < 3 && state.event == 0; ++b) {
    const bool was = lastButtons_ & kButtonMasks[b];
    const bool is = buttons & kButtonMasks[b];
    if (is != was) state.event = (is ? kCursorPress : kCursorRelease) | (b + 1);
  }
  lastButtons_ = buttons;

  const bool newShape = image->cursor_serial != lastSerial_ || !haveState_;
  if (newShape) {
    CursorShape shape;
    shape.width = image->width;
    shape.height = image->height;
    shape.hotspotX = image->xhot;
    shape.hotspotY = image->yhot;
    const uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    shape.bgra.resize(static_cast<size_t>(shape.width) * shape.height * 4);
    // 32-bit ARGB words in the machine's order: bytes B G R A on this little-endian host.
    std::memcpy(shape.bgra.data(), argb, shape.bgra.size());
    lastSerial_ = image->cursor_serial;
    targets_.Publish(state, &shape);
  } else if (state.x != last_.x || state.y != last_.y || state.visible != last_.visible || state.event != 0) {
    targets_.Publish(state, nullptr);
  }
  last_ = state;
  haveState_ = true;
  return true;
}

void X11CursorFeed::Run(const std::stop_token& stop) {
  auto deadline = std::chrono::steady_clock::now();
  while (!stop.stop_requested() && PollOnce()) {
    deadline += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(deadline);
  }
}

}  // namespace kelvo::host
