/*
 * Asks the X server for its monitors and turns the answer into a plain list that can be searched
 * or printed. A monitor's number is its position in that list, so a number read from
 * MonitorListing fits ChooseMonitor only while both are given the same list.
 */
#include "randr_monitors.h"

#include <xcb/randr.h>

#include <charconv>

#include "xcb_reply.h"

namespace kelvo::host {

namespace {

// Costs a round trip to the server for each name. The reply's text has no terminating zero, so its
// length is passed along; a failed request gives an empty name.
std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
  XcbReply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::string Names(const std::vector<Monitor>& monitors) {
  std::string names;
  for (size_t i = 0; i < monitors.size(); ++i) {
    names += (i ? ", " : "") + std::to_string(i) + " " + monitors[i].name;
  }
  return names.empty() ? "none" : names;
}

}  // namespace

std::vector<Monitor> ListMonitors(xcb_connection_t* connection, xcb_window_t root, std::string* error) {
  XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      connection, xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
  // Version 1.4 is refused, while 1.5 and 2.0 pass.
  if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5)) {
    *error = "the X server has no RandR 1.5 monitors";
    return {};
  }
  // The 1 asks for active monitors only.
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply) {
    *error = "the X server did not list its monitors";
    return {};
  }
  std::vector<Monitor> monitors;
  for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& info = *it.data;
    monitors.push_back(Monitor{AtomName(connection, info.name), ScreenRect{info.x, info.y, info.width, info.height},
                               info.primary != 0});
  }
  return monitors;
}

std::optional<Monitor> ChooseMonitor(const std::vector<Monitor>& monitors, const std::string& selector,
                                     std::string* error) {
  // Names are tried before numbers, so a monitor named "1" wins over the one at position 1.
  for (const Monitor& monitor : monitors) {
    if (monitor.name == selector) return monitor;
  }
  size_t number = 0;
  const char* end = selector.data() + selector.size();
  const auto [stop, failure] = std::from_chars(selector.data(), end, number);
  // The whole selector must be a number: "1x" stops early and "-1" does not parse as unsigned.
  // With two monitors "1" gives the second, and "2" falls through to the error.
  if (!selector.empty() && failure == std::errc() && stop == end) {
    if (number < monitors.size()) return monitors[number];
  }
  *error = "no monitor '" + selector + "' (there are: " + Names(monitors) + ")";
  return std::nullopt;
}

std::string MonitorListing(const std::vector<Monitor>& monitors) {
  std::string text;
  for (size_t i = 0; i < monitors.size(); ++i) {
    text += std::to_string(i) + "  " + monitors[i].name + "  " + monitors[i].rect.Text() +
            (monitors[i].primary ? "  primary" : "") + "\n";
  }
  return text;
}

}  // namespace kelvo::host
