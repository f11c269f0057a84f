// Setting an environment variable of the test process, on every platform.
#pragma once

void SetTestEnvironment(const char* name, const char* value);
void ClearTestEnvironment(const char* name);
