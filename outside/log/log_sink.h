// The destination of the log lines, shared by every thread of the process.
#pragma once

#include <string_view>

namespace qvlog {

// Appends one line (time stamp, thread id, message) and flushes it. The
// destination is chosen at the first write: the file that KELVO_LOG names
// in UTF-8 ("-" for stderr), else kelvo.log in the per-user folder, created
// when missing; stderr when the file cannot be opened. Never throws.
void WriteMessage(std::string_view utf8Message) noexcept;

// Closes the destination; the next write chooses it anew and reads
// KELVO_LOG again. For the unit tests, which link the library statically.
void ResetSinkForTesting() noexcept;

}  // namespace qvlog
