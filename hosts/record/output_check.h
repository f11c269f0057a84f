// Whether the recording can be written where the user asked, tested before
// the engine is started, so that the user hears of it at once.
#pragma once

#include <optional>
#include <string>

namespace kelvo::record {

// Why the path cannot be written, or nothing when it can.
std::optional<std::string> OutputProblem(const std::string& path);
// An absolute form of the path (the engine and its log may run elsewhere).
std::string AbsolutePath(const std::string& path);

}  // namespace kelvo::record
