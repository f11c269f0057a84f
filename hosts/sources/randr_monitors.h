// The monitors of an X screen as RandR 1.5 describes them: each one's name
// (its output's, as "HDMI-1"), rectangle and whether it is the primary one.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "screen_rect.h"

namespace kelvo::host {

struct Monitor {
  std::string name;
  ScreenRect rect;
  bool primary = false;
};

// In the server's order; empty with a reason when the server has no
// RandR 1.5.
std::vector<Monitor> ListMonitors(xcb_connection_t* connection, xcb_window_t root, std::string* error);

// The monitor that selector names: its number in the list (from 0) or its
// name; none with a reason that lists the monitors there are.
std::optional<Monitor> ChooseMonitor(const std::vector<Monitor>& monitors, const std::string& selector,
                                     std::string* error);

// One line per monitor: "N  NAME  WxH+X+Y[  primary]".
std::string MonitorListing(const std::vector<Monitor>& monitors);

}  // namespace kelvo::host
