#include <cstdlib>

#include "support/test_environment.h"

void SetTestEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
void ClearTestEnvironment(const char* name) { _putenv_s(name, ""); }

#include <windows.h>
#include <psapi.h>

unsigned long long ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}
