// --list-monitors and --list-windows: what --monitor and --window take on
// this platform.
#pragma once

#include <cstdio>
#include <string>

namespace kelvo::record {

enum class ScreenParts { kMonitors, kWindows };

// The exit status.
int ListScreenParts(ScreenParts parts, const std::string& displayName, std::FILE* out, std::FILE* err);

}  // namespace kelvo::record
