// A client for the screen tests: maps one window of a solid colour with a
// name (the server paints its background), optionally defines RandR
// monitors, and stays connected until it is ended, when the window goes.
// Usage: x11_test_window DISPLAY NAME RRGGBB WxH+X+Y [MONITOR=WxH+X+Y ...]
// Once the window is on the screen it writes "ready 0xID" and a line break.
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Geometry {
  int width = 0, height = 0, x = 0, y = 0;
};

bool ParseGeometry(const char* text, Geometry& g) {
  return std::sscanf(text, "%dx%d+%d+%d", &g.width, &g.height, &g.x, &g.y) == 4;
}

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Sent by hand: libxcb's generated request gets its own length wrong and
// the connection closes.
bool SetMonitor(xcb_connection_t* c, xcb_window_t root, const char* argument) {
  const char* equals = std::strchr(argument, '=');
  Geometry g;
  if (!equals || !ParseGeometry(equals + 1, g)) return false;
  struct {
    uint8_t major, minor;
    uint16_t length;
    uint32_t window;
    xcb_randr_monitor_info_t info;  // no outputs
  } request{};
  request.window = root;
  request.info.name = Atom(c, std::string(argument, equals));
  request.info.x = static_cast<int16_t>(g.x);
  request.info.y = static_cast<int16_t>(g.y);
  request.info.width = static_cast<uint16_t>(g.width);
  request.info.height = static_cast<uint16_t>(g.height);
  request.info.width_in_millimeters = request.info.width / 4;
  request.info.height_in_millimeters = request.info.height / 4;
  static const xcb_protocol_request_t protocol = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
  iovec parts[4] = {{}, {}, {&request, sizeof request}, {nullptr, 0}};
  const xcb_void_cookie_t cookie = {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr && !xcb_connection_has_error(c);
}

}  // namespace

int main(int argc, char** argv) {
  Geometry g;
  if (argc < 5 || !ParseGeometry(argv[4], g)) {
    std::fprintf(stderr, "usage: x11_test_window DISPLAY NAME RRGGBB WxH+X+Y [MONITOR=WxH+X+Y ...]\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(argv[1], nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "x11_test_window: cannot open %s\n", argv[1]);
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // Monitors are RandR 1.5: the server must hear the client's version first.
  std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  for (int i = 5; i < argc; ++i) {
    if (!SetMonitor(c, screen->root, argv[i])) {
      std::fprintf(stderr, "x11_test_window: the monitor %s was refused\n", argv[i]);
      return 1;
    }
  }
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16))};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(g.x), static_cast<int16_t>(g.y),
                    static_cast<uint16_t>(g.width), static_cast<uint16_t>(g.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  const std::string name = argv[2];
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(name.size()), name.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                      static_cast<uint32_t>(name.size()), name.data());
  xcb_map_window(c, window);
  // A round trip: the window is mapped and painted once the reply is in.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("ready 0x%x\n", window);
  std::fflush(stdout);
  while (true) pause();
}
