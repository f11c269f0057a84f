// Option values that name a source this platform does not have (the X11
// display on Windows), refused while the command line is read, as any
// other bad argument is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::record {

std::optional<std::string> AbsentOnThisPlatform(std::string_view option, std::string_view value);

// The --video values that record this platform's screen, for messages ("x11 or wayland").
std::string_view ScreenVideoNames();

}  // namespace kelvo::record
