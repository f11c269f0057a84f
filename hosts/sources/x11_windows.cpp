/*
 * Asks the X server which windows exist, what they are called and where they are, and turns a
 * user's text into one of them. ListWindows collects ids from the window manager or, failing that,
 * from the root's children, then asks for each window's place and name. The choosing and listing
 * functions work on that result alone and send no requests. Nothing is kept between calls, and a
 * failed request comes back as a null reply, which is treated as an absent value.
 */
#include "x11_windows.h"

#include <charconv>
#include <cstdio>

#include "xcb_reply.h"

namespace kelvo::host {

namespace {

// The 1 asks only for an atom that already exists, so a name the server has never seen gives
// XCB_ATOM_NONE and is not created.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::string> TextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  // The length counts 4-byte units: at most 4096 bytes are read and a longer text is cut there.
  // Any property type is accepted, and the bytes are returned unconverted.
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> ClientList(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_atom_t list = Atom(connection, "_NET_CLIENT_LIST");
  if (list == XCB_ATOM_NONE) return {};
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes and an id takes 4, so 12 bytes give 3 ids. They are copied
  // because the reply frees its memory on return.
  return std::vector<xcb_window_t>(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<xcb_window_t> MappedTopLevel(xcb_connection_t* connection, xcb_window_t root) {
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  std::vector<xcb_window_t> mapped;
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    // A child that vanished after the tree query has no attributes and is skipped.
    // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
    // left out.
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
      mapped.push_back(children[i]);
  }
  return mapped;
}

}  // namespace

std::string WindowName(xcb_connection_t* connection, xcb_window_t window) {
  // A _NET_WM_NAME that is present but empty is still taken; WM_NAME is read only when the first
  // cannot be.
  if (auto name = TextProperty(connection, window, Atom(connection, "_NET_WM_NAME"))) return *name;
  return TextProperty(connection, window, XCB_ATOM_WM_NAME).value_or("");
}

std::optional<ScreenRect> WindowRect(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
  // Both asked at once: one round trip per frame.
  const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, window);
  // Geometry gives a position relative to the parent, which may be a window manager's frame, so
  // the window's own origin is translated to root coordinates instead.
  const xcb_translate_coordinates_cookie_t placeCookie = xcb_translate_coordinates(connection, window, root, 0, 0);
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
  XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(connection, placeCookie, nullptr));
  if (!geometry || !place) return std::nullopt;
  return ScreenRect{place->dst_x, place->dst_y, geometry->width, geometry->height};
}

std::vector<WindowInfo> ListWindows(xcb_connection_t* connection, xcb_window_t root) {
  std::vector<xcb_window_t> ids = ClientList(connection, root);
  // An empty client list leads here too, not just a missing one.
  if (ids.empty()) ids = MappedTopLevel(connection, root);
  std::vector<WindowInfo> windows;
  for (const xcb_window_t id : ids) {
    // A window closed since the ids were read has no rectangle and is dropped.
    if (const auto rect = WindowRect(connection, root, id)) windows.push_back({id, WindowName(connection, id), *rect});
  }
  return windows;
}

std::optional<xcb_window_t> ParseWindowId(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  xcb_window_t id = 0;
  // from_chars accepts no "0x" prefix, hence the skipped two characters: "0x1a" is parsed as "1a"
  // and gives 26.
  const auto [stop, failure] = std::from_chars(begin, end, id, hex ? 16 : 10);
  // The whole text must be used: "12ab" stops at 'a' and is refused, as are a number beyond 32
  // bits and 0, which is no window.
  if (begin == end || failure != std::errc() || stop != end || id == 0) return std::nullopt;
  return id;
}

std::optional<WindowInfo> ChooseWindowByName(const std::vector<WindowInfo>& windows, const std::string& selector,
                                             std::string* error) {
  std::vector<const WindowInfo*> exact;
  std::vector<const WindowInfo*> partial;
  for (const WindowInfo& window : windows) {
    // An empty selector can match only unnamed windows; without the check below, it would be
    // contained in every name.
    if (window.name == selector)
      exact.push_back(&window);
    else if (!selector.empty() && window.name.find(selector) != std::string::npos)
      partial.push_back(&window);
  }
  // One exact match wins over any partial ones: "Term" picks the window "Term" even when
  // "Terminal" is open.
  const std::vector<const WindowInfo*>& found = exact.empty() ? partial : exact;
  if (found.size() == 1) return *found.front();
  if (found.empty()) {
    *error = "no window is named '" + selector + "' (--list-windows shows them)";
  } else {
    *error = std::to_string(found.size()) + " windows are named '" + selector + "': give the id of one";
    for (const WindowInfo* window : found) {
      char id[16];
      std::snprintf(id, sizeof id, "0x%x", window->id);
      *error += std::string(window == found.front() ? " (" : ", ") + id;
    }
    *error += ")";
  }
  return std::nullopt;
}

std::string WindowListing(const std::vector<WindowInfo>& windows) {
  std::string text;
  for (const WindowInfo& window : windows) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", window.id);
    text += std::string(id) + "  " + window.rect.Text() + "  " + window.name + "\n";
  }
  return text;
}

}  // namespace kelvo::host
