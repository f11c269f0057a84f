#include <cstdlib>

#include "support/test_environment.h"

void SetTestEnvironment(const char* name, const char* value) { setenv(name, value, 1); }
void ClearTestEnvironment(const char* name) { unsetenv(name); }
