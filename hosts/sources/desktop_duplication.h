// The primary screen through DXGI Desktop Duplication: the desktop's own
// surface copied into a CPU-readable texture, only when it has changed.
#pragma once

#include <memory>
#include <string>

#include "screen_grabber.h"

namespace kelvo::host {

// Null with a reason where the system offers no duplication (no Direct3D
// 11 device, a remote session, or a system that does not implement it).
std::unique_ptr<ScreenGrabber> OpenDesktopDuplication(std::string* why);

}  // namespace kelvo::host
