// Keeps an X display busy for the peer comparison: a window over the whole
// screen with coloured bars that scroll and a box that moves, redrawn at a
// given rate, so that both recorders capture and encode a changing picture.
// Usage: x11_animator DISPLAY FPS SECONDS
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: x11_animator DISPLAY FPS SECONDS\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(argv[1], nullptr);
  // xcb_connect returns a connection object even when it fails, so the error state is tested
  // instead of null.
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "x11_animator: cannot open %s\n", argv[1]);
    return 1;
  }
  const double fps = std::atof(argv[2]);
  const double seconds = std::atof(argv[3]);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
  const xcb_window_t window = xcb_generate_id(c);
  // Values follow the ascending bit order of the mask: back pixel first, then override-redirect,
  // which keeps a window manager from moving or framing the window.
  const uint32_t windowValues[] = {screen->black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, windowValues);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  const uint32_t colours[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x202020};
  const auto begin = std::chrono::steady_clock::now();
  auto deadline = begin;
  for (int frame = 0; std::chrono::steady_clock::now() - begin < std::chrono::duration<double>(seconds); ++frame) {
    const int bar = w / 8;
    // Nine bars cover eight bar widths because the first starts left of the screen. At width 1920
    // a bar is 240 wide; in frame 10 the shift is 40, so the bars start at -200, 40 and so on up
    // to 1720.
    for (int i = 0; i < 9; ++i) {
      const uint32_t value[] = {colours[(i + frame / 4) % 8]};
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, value);
      const xcb_rectangle_t rect = {static_cast<int16_t>((i - 1) * bar + (frame * 4) % bar), 0,
                                    static_cast<uint16_t>(bar), static_cast<uint16_t>(h * 2 / 3)};
      xcb_poly_fill_rectangle(c, window, gc, 1, &rect);
    }
    const uint32_t white[] = {0xFFFFFF};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, white);
    // The modulus keeps the whole box on screen: at 1920x1080 its side is 180 and x stays below
    // 1740.
    const xcb_rectangle_t box = {static_cast<int16_t>((frame * 8) % (w - h / 6)), static_cast<int16_t>(h * 2 / 3),
                                 static_cast<uint16_t>(h / 6), static_cast<uint16_t>(h / 6)};
    const uint32_t black[] = {0x000000};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, black);
    // Clearing the band erases the box's last position, so it must come before the box is drawn.
    // Taking the height as a remainder leaves no uncovered row when h is not divisible by three.
    const xcb_rectangle_t lower = {0, static_cast<int16_t>(h * 2 / 3), w, static_cast<uint16_t>(h - h * 2 / 3)};
    xcb_poly_fill_rectangle(c, window, gc, 1, &lower);
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, white);
    xcb_poly_fill_rectangle(c, window, gc, 1, &box);
    // Requests are only buffered until now; without the flush they could sit unsent during the
    // sleep.
    xcb_flush(c);
    // Advancing the deadline by a fixed step, not from the current time, keeps sleep overshoot
    // from adding up; after a late frame the sleep returns at once.
    deadline += std::chrono::nanoseconds(static_cast<int64_t>(1e9 / fps));
    std::this_thread::sleep_until(deadline);
  }
  xcb_disconnect(c);
  return 0;
}
