/*
 * Fetches the wide command line from Windows itself, ignoring main's arguments, and converts each
 * argument to UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include "program_arguments.h"

namespace kelvo::inspect {

namespace {

std::string Utf8Of(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length includes the terminating zero, so 1 is an empty text and 0 a failure.
  if (bytes <= 1) return {};
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(bytes - 1));
  return utf8;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  // CommandLineToArgvW returns one block, strings included.
  if (wide) LocalFree(wide);
  return arguments;
}

}  // namespace kelvo::inspect
