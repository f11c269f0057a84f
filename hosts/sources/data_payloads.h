// The payloads of the host's data streams, as they reach the output's data
// sidecar. The engine passes keystroke and marker items through unread;
// the host writes each as one UTF-8 JSON object:
//   'keyb': {"event":"down"|"up","key":"a","keysym":97,"keycode":38,"origin":"x11"|"win32"|"synthetic"}
//           (keycode: the X key code, or the Windows virtual-key code with origin "win32")
//   'mark': {"marker":3,"label":"marker 3"}, and from the user while
//           recording {"marker":1001,"label":"intro","origin":"line"}; a
//           marker without a text has no label: {"marker":1002,"origin":"signal"}
// The cursor item ('mice') is the 44-byte binary record below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::host {

struct KeyEvent {
  bool down = true;
  std::string key;                   // printable character, or the key's name ("Return", "Shift_L")
  uint32_t keysym = 0;               // X keysym value
  uint32_t keycode = 0;              // X key code or Windows virtual-key code, 0 for synthetic keys
  std::string origin = "synthetic";  // "x11", "win32" or "synthetic"
};

// A key's name from its keysym: the character for printable ASCII, else a
// name for the common keys, else the keysym in hex.
std::string KeysymName(uint32_t keysym);
std::string KeyPayload(const KeyEvent& event);
// label and origin are left out when empty.
std::string MarkerPayload(int64_t number, std::string_view label, std::string_view origin = {});

#pragma pack(push, 1)
// The cursor state that the 'mice' stream delivers; the engine writes the
// newest one with every video frame, a shape and an event only once.
struct CursorPayload {
  int32_t x;            // 0: hot spot position in screen (or picture) pixels
  int32_t y;            // 4
  int32_t event;        // 8: 0 none; 0x100 | button = press, 0x200 | button = release
  int32_t flags;        // 12: bit 0 = visible
  int32_t shapeWidth;   // 16: shape in pixels
  int32_t shapeHeight;  // 20
  int32_t hotspotX;     // 24: hot spot inside the shape
  int32_t hotspotY;     // 28
  int32_t shapeBytes;   // 32: width x height x 4: B G R A, premultiplied alpha, rows top-down
  uint8_t* shape;       // 36: the shape bytes, or null when the shape did not change; they
                        //     lie outside the payload, which is these 44 bytes
};
#pragma pack(pop)

static_assert(sizeof(CursorPayload) == 44);

inline constexpr int32_t kCursorVisible = 1;
inline constexpr int32_t kCursorPress = 0x100;
inline constexpr int32_t kCursorRelease = 0x200;

}  // namespace kelvo::host
