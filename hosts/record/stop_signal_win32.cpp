#include <windows.h>

#include <atomic>

#include "stop_signal.h"

namespace kelvo::record {

namespace {

std::atomic<bool> stopRequested{false};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  // The second one: the default handler ends the process, as a second SIGINT does.
  if (stopRequested.exchange(true)) return FALSE;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this handler returns: hold it while the
    // recording is closed; leaving main ends the process and this thread.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallSignalHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return stopRequested.load(); }

// No signal asks for markers on Windows; the control input does.
int TakeMarkerRequests() { return 0; }

}  // namespace kelvo::record
