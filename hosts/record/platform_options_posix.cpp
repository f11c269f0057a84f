/*
 * Refuses no option and names X11 and Wayland as screen sources.
 */
#include "platform_options.h"

namespace kelvo::record {

std::optional<std::string> AbsentOnThisPlatform(std::string_view, std::string_view) { return std::nullopt; }

std::string_view ScreenVideoNames() { return "x11 or wayland"; }

}  // namespace kelvo::record
