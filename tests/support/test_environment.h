// Setting an environment variable of the test process, on every platform.
#pragma once

void SetTestEnvironment(const char* name, const char* value);
void ClearTestEnvironment(const char* name);

// Resident memory of the test process in bytes (0 when unknown).
unsigned long long ResidentBytes();
