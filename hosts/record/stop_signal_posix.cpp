#include "stop_signal_posix.h"
#include "stop_signal.h"

#include <signal.h>

#include <atomic>

namespace kelvo::record {

namespace {

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t markerRequests = 0;
int markersTaken = 0;
volatile sig_atomic_t terminalFd = -1;
termios terminalSaved{};

// tcsetattr is async-signal-safe.
void OnStop(int) {
  stopRequested = 1;
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &terminalSaved);
}
void OnMarker(int) { markerRequests = markerRequests + 1; }

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  // No SA_RESTART: a call that blocks the main thread (an open, a wait)
  // returns with EINTR, so the first signal always reaches the stop check.
  // SA_RESETHAND: the second one gets the default action and ends the program.
  Install(SIGINT, OnStop, SA_RESETHAND);
  Install(SIGTERM, OnStop, SA_RESETHAND);
  Install(SIGUSR1, OnMarker, SA_RESTART);
}

bool StopRequested() { return stopRequested != 0; }

int TakeMarkerRequests() {
  const int seen = markerRequests;
  const int fresh = seen - markersTaken;
  markersTaken = seen;
  return fresh;
}

void RestoreTerminalOnStop(int fd, const termios& saved) {
  terminalFd = -1;
  terminalSaved = saved;
  terminalFd = fd;
}

void ForgetTerminalOnStop() { terminalFd = -1; }

}  // namespace kelvo::record
