// One way of reading the whole screen into a top-down 32-bit B G R A
// image, as the screen stream asks for it once a frame. The platforms'
// ways (Desktop Duplication, GDI) stand behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvo::host {

class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // What grabs, for the log: "DXGI Desktop Duplication", "GDI BitBlt".
  virtual std::string Method() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The newest picture, Width() * 4 bytes a row, valid until the next call;
  // null when none could be read this time.
  virtual const uint8_t* Grab() = 0;
};

}  // namespace kelvo::host
