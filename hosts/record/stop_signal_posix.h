// The POSIX part of the stop handling that the terminal's key mode needs:
// a terminal in key mode gets its settings back at the first stop signal,
// since a second one ends the program before any destructor runs.
#pragma once

#include <termios.h>

namespace kelvo::record {

void RestoreTerminalOnStop(int fd, const termios& saved);
void ForgetTerminalOnStop();

}  // namespace kelvo::record
