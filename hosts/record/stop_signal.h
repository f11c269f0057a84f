// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the
// console) ask for a clean stop (the file is closed properly); a second
// one ends the program at once. SIGUSR1 asks for a marker.
#pragma once

namespace kelvo::record {

void InstallSignalHandlers();
bool StopRequested();
// Markers asked for since the last call.
int TakeMarkerRequests();

}  // namespace kelvo::record
