// Where the screen-share grant's restore token is kept between recordings,
// so that the user answers the desktop's dialog once: a file in the user's
// configuration folder, readable by the user alone.
#pragma once

#include <string>

namespace kelvo::record {

// $XDG_CONFIG_HOME/kelvo/screencast-token, or ~/.config/kelvo/... where the
// variable is unset or not absolute; empty when neither folder is known.
std::string ScreencastTokenPath(const char* configHome, const char* home);

// The token kept at path, or empty where there is none.
std::string LoadScreencastToken(const std::string& path);
// Replaces the file whole (mode 0600, its folder 0700 when made); false with the reason.
bool SaveScreencastToken(const std::string& path, const std::string& token, std::string* error);

}  // namespace kelvo::record
