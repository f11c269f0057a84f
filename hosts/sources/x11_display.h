// One connection to an X server and the facts of its first screen.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace kelvo::host {

class X11Display {
 public:
  // name empty: $DISPLAY. Null with a reason when the display cannot be opened.
  static std::unique_ptr<X11Display> Open(const std::string& name, std::string* error);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  xcb_connection_t* Connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint8_t Depth() const { return depth_; }

 private:
  X11Display(xcb_connection_t* connection, const xcb_screen_t* screen);

  xcb_connection_t* connection_;
  xcb_window_t root_;
  int width_;
  int height_;
  uint8_t depth_;
};

}  // namespace kelvo::host
