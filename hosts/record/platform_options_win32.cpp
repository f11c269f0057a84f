/*
 * Turns away option values that need X11 or Wayland, each with a message that names what to use
 * where there is a substitute; other options pass with an empty result.
 */
#include "platform_options.h"

namespace kelvo::record {

std::optional<std::string> AbsentOnThisPlatform(std::string_view option, std::string_view value) {
  if (option == "--video" && value == "x11") {
    return std::string("--video x11: there is no X11 display on Windows; --video screen records the screen");
  }
  if (option == "--video" && value == "wayland") {
    return std::string("--video wayland: there is no Wayland desktop on Windows; --video screen records the screen");
  }
  // Refused whatever its value, unlike --video.
  if (option == "--display") return std::string("--display: there is no X11 display on Windows");
  if (option == "--window" || option == "--monitor") {
    return std::string(option) + ": this Windows build records the whole screen or a --crop of it";
  }
  return std::nullopt;
}

std::string_view ScreenVideoNames() { return "screen"; }

}  // namespace kelvo::record
