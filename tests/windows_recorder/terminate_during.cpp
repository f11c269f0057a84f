// terminate_during FILE SECONDS PROGRAM [ARGUMENTS...]: runs the program,
// waits until FILE exists (the recording has begun: its file took its
// name), and SECONDS later ends it with TerminateProcess, as a crash or the
// task manager would: no handler runs, nothing is flushed or closed.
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: terminate_during FILE SECONDS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const wchar_t* file = argv[1];
  const double seconds = std::wcstod(argv[2], nullptr);
  std::wstring command;
  for (int i = 3; i < argc; ++i) command += (i > 3 ? L" " : L"") + Quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "terminate_during: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  // Ended on its own before the time: the test wanted it still running.
  bool early = false;
  for (int waited = 0; !early && GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES && waited < 60000; waited += 50) {
    early = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
  }
  early = early || WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
  if (!early) {
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (early) {
    std::fprintf(stderr, "terminate_during: the program ended before it was terminated\n");
    return 1;
  }
  return 0;
}
