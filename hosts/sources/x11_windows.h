// The X windows a user can pick for a recording: the window manager's
// client list (_NET_CLIENT_LIST) where there is one, else the mapped
// top-level windows; each with its name (_NET_WM_NAME, else WM_NAME) and
// where it is on the screen.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "screen_rect.h"

namespace kelvo::host {

struct WindowInfo {
  xcb_window_t id = 0;
  std::string name;
  ScreenRect rect;  // the window's inside, in root coordinates
};

std::vector<WindowInfo> ListWindows(xcb_connection_t* connection, xcb_window_t root);

// Where the window is now; none when it no longer exists.
std::optional<ScreenRect> WindowRect(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);
std::string WindowName(xcb_connection_t* connection, xcb_window_t window);

// A window id as written in hexadecimal ("0x1a00003") or decimal.
std::optional<xcb_window_t> ParseWindowId(const std::string& text);

// The window that selector names among the listed ones: its exact name,
// else the one name that contains it; none with a reason when no window
// or several match. (A window id is looked up by the caller.)
std::optional<WindowInfo> ChooseWindowByName(const std::vector<WindowInfo>& windows, const std::string& selector,
                                             std::string* error);

// One line per window: "0xID  WxH+X+Y  NAME".
std::string WindowListing(const std::vector<WindowInfo>& windows);

}  // namespace kelvo::host
