// The byte stream that libavformat writes a container file through.
//
// On Windows the file is opened with delete sharing, so that it can be
// renamed to its published name while it is still being written (a file
// opened without it cannot be renamed there); on POSIX libavformat's own
// file protocol serves.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace broker::mux {

// Creates (or empties) the file at the UTF-8 path; a libavformat result.
int OpenContainerOutput(AVIOContext** output, const std::string& path);
// Flushes and closes; *output is null afterwards.
void CloseContainerOutput(AVIOContext** output) noexcept;

}  // namespace broker::mux
