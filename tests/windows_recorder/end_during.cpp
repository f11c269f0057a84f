// end_during HOW FILE SECONDS PROGRAM [ARGUMENTS...]: runs the program,
// waits until FILE exists (the recording has begun: its file took its
// name), and SECONDS later ends it, HOW being
//   terminate  TerminateProcess, as a crash or the task manager would: no
//              handler runs, nothing is flushed or closed;
//   ctrl-c     a Ctrl-C event on the console the two share, as the console
//              sends when the user types Ctrl-C; the program's exit code
//              is then this helper's.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const wchar_t* argument) {
  std::wstring out = L"\"";
  for (const wchar_t* c = argument; *c; ++c) {
    if (*c == L'"') out += L'\\';
    out += *c;
  }
  return out + L"\"";
}

// The program got to the time unended.
bool RunsUntil(HANDLE process, const wchar_t* file, double seconds) {
  for (int waited = 0; GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES && waited < 60000; waited += 50) {
    if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return false;
  }
  return WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0;
}

// The event goes to every process on the console: this one ignores it
// (set after the program started, which would inherit the setting).
DWORD InterruptAndWait(HANDLE process) {
  SetConsoleCtrlHandler(nullptr, TRUE);
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    std::fprintf(stderr, "end_during: no Ctrl-C event (error %lu)\n", GetLastError());
    TerminateProcess(process, 9);
  }
  if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "end_during: the program did not end within 60 s of Ctrl-C\n");
    TerminateProcess(process, 9);
  }
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool terminate = argc >= 5 && std::wcscmp(argv[1], L"terminate") == 0;
  if (argc < 5 || (!terminate && std::wcscmp(argv[1], L"ctrl-c") != 0)) {
    std::fprintf(stderr, "usage: end_during terminate|ctrl-c FILE SECONDS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const wchar_t* file = argv[2];
  const double seconds = std::wcstod(argv[3], nullptr);
  std::wstring command;
  for (int i = 4; i < argc; ++i) command += (i > 4 ? L" " : L"") + Quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "end_during: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  const bool running = RunsUntil(process.hProcess, file, seconds);
  DWORD code = 1;
  if (!running) {
    std::fprintf(stderr, "end_during: the program ended before it was ended\n");
  } else if (terminate) {
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    code = 0;
  } else {
    code = InterruptAndWait(process.hProcess);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
