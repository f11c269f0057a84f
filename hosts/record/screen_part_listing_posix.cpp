// The RandR monitors and the X windows of the display.
#include "screen_part_listing.h"

#include "exit_codes.h"
#include "randr_monitors.h"
#include "x11_display.h"
#include "x11_windows.h"

namespace kelvo::record {

int ListScreenParts(ScreenParts parts, const std::string& displayName, std::FILE* out, std::FILE* err) {
  std::string error;
  const auto display = host::X11Display::Open(displayName, &error);
  if (display && parts == ScreenParts::kMonitors) {
    const auto listed = host::ListMonitors(display->Connection(), display->Root(), &error);
    // An empty monitor list falls through to the error exit below, sharing it with a display that
    // did not open.
    if (!listed.empty()) {
      std::fputs(host::MonitorListing(listed).c_str(), out);
      return kExitOk;
    }
  } else if (display) {
    // An empty window list, unlike an empty monitor list, still counts as success: whatever
    // WindowListing returns is printed and the status is kExitOk.
    std::fputs(host::WindowListing(host::ListWindows(display->Connection(), display->Root())).c_str(), out);
    return kExitOk;
  }
  std::fprintf(err, "kelvo-record: %s\n", error.c_str());
  return kExitEnvironment;
}

}  // namespace kelvo::record
