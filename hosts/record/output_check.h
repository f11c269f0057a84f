// Whether the recording can be written where the user asked, tested before
// the engine is started, so that the user hears of it at once. Nothing is
// opened at the path (a FIFO there would block), nothing is written, and
// a symbolic link is refused rather than followed: the muxer renames its
// finished file into place, which would replace the link, not its target.
#pragma once

#include <optional>
#include <string>

namespace kelvo::record {

// Why the path cannot be recorded to, or nothing when it can: it names
// something other than a regular file, it exists and overwrite is off,
// another recording is writing it, or its folder cannot be written.
std::optional<std::string> OutputProblem(const std::string& path, bool overwrite);
// An absolute form of the path (the engine and its log may run elsewhere).
std::string AbsolutePath(const std::string& path);

}  // namespace kelvo::record
