#include <cstdlib>

#include "support/test_environment.h"

void SetTestEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
void ClearTestEnvironment(const char* name) { _putenv_s(name, ""); }
