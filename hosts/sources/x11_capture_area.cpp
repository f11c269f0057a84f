#include "x11_capture_area.h"

#include <cstdio>

#include "randr_monitors.h"
#include "x11_windows.h"

namespace kelvo::host {

namespace {

std::string WindowDescription(xcb_window_t id, const std::string& name) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%x", id);
  return std::string("the window ") + text + (name.empty() ? "" : " (\"" + name + "\")");
}

}  // namespace

std::optional<X11CaptureArea> X11CaptureArea::Choose(const X11Display& display, const CaptureChoice& choice,
                                                     std::string* error) {
  X11CaptureArea area;
  xcb_connection_t* c = display.Connection();
  if (!choice.monitor.empty()) {
    const std::vector<Monitor> monitors = ListMonitors(c, display.Root(), error);
    if (monitors.empty()) return std::nullopt;
    const std::optional<Monitor> monitor = ChooseMonitor(monitors, choice.monitor, error);
    if (!monitor) return std::nullopt;
    area.initial_ = ClipToScreen(monitor->rect, display.Width(), display.Height());
    area.description_ = "monitor " + monitor->name;
  } else if (!choice.window.empty()) {
    std::optional<WindowInfo> window;
    if (const std::optional<xcb_window_t> id = ParseWindowId(choice.window)) {
      if (const std::optional<ScreenRect> rect = WindowRect(c, display.Root(), *id))
        window = WindowInfo{*id, WindowName(c, *id), *rect};
      else
        *error = "there is no window " + choice.window;
    } else {
      window = ChooseWindowByName(ListWindows(c, display.Root()), choice.window, error);
    }
    if (!window) return std::nullopt;
    area.window_ = window->id;
    area.initial_ = ClipToScreen(window->rect, display.Width(), display.Height());
    area.description_ = WindowDescription(window->id, window->name);
  } else {
    area.initial_ = ScreenRect{0, 0, display.Width(), display.Height()};
    area.description_ = "the screen";
  }
  if (area.initial_.Empty()) {
    *error = area.description_ + " lies outside the screen";
    return std::nullopt;
  }
  return area;
}

std::optional<ScreenRect> X11CaptureArea::Current(const X11Display& display) const {
  if (window_ == XCB_WINDOW_NONE) return initial_;
  const std::optional<ScreenRect> rect = WindowRect(display.Connection(), display.Root(), window_);
  if (!rect) return std::nullopt;
  return ClipToScreen(*rect, display.Width(), display.Height());
}

}  // namespace kelvo::host
