#include <cstdlib>

#include "support/test_environment.h"

void SetTestEnvironment(const char* name, const char* value) { setenv(name, value, 1); }
void ClearTestEnvironment(const char* name) { unsetenv(name); }

#include <unistd.h>

#include <fstream>

unsigned long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long sizePages = 0;
  unsigned long long residentPages = 0;
  if (!(statm >> sizePages >> residentPages)) return 0;
  return residentPages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}
