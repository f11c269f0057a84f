#include "x11_display.h"

#include <cstdlib>

namespace kelvo::host {

std::unique_ptr<X11Display> X11Display::Open(const std::string& name, std::string* error) {
  const char* display = name.empty() ? std::getenv("DISPLAY") : name.c_str();
  if (!display || !*display) {
    *error = "no X display: DISPLAY is not set and --display was not given";
    return nullptr;
  }
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    *error = std::string("cannot open X display ") + display;
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) {
    xcb_disconnect(connection);
    *error = std::string("X display ") + display + " has no such screen";
    return nullptr;
  }
  return std::unique_ptr<X11Display>(new X11Display(connection, screens.data));
}

X11Display::X11Display(xcb_connection_t* connection, const xcb_screen_t* screen)
    : connection_(connection),
      root_(screen->root),
      width_(screen->width_in_pixels),
      height_(screen->height_in_pixels),
      depth_(screen->root_depth) {}

X11Display::~X11Display() { xcb_disconnect(connection_); }

}  // namespace kelvo::host
