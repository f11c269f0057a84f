// Ctrl-C and SIGTERM ask for a clean stop (the file is closed properly);
// a second one ends the program at once. SIGUSR1 asks for a marker.
#pragma once

#include <termios.h>

namespace kelvo::record {

void InstallSignalHandlers();
bool StopRequested();
// Markers asked for since the last call.
int TakeMarkerRequests();
// A terminal in key mode gets its settings back at the first stop signal,
// since a second one ends the program before any destructor runs.
void RestoreTerminalOnStop(int fd, const termios& saved);
void ForgetTerminalOnStop();

}  // namespace kelvo::record
