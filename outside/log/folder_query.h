// The folder queries: where the configuration and the plug-ins live.
#pragma once

#include "kelvo/com_types.h"

namespace qvlog {

// The folder that the environment variable names (UTF-8) or, when it is
// unset or empty, the folder of the module that holds this code; written
// as UTF-16 without trailing separator into buffer, which holds capacity
// characters and the terminator. Returns 0, or -1 when buffer is null,
// capacity is not positive or the folder does not fit; then a non-null
// buffer with capacity >= 0 holds an empty string.
int QueryFolder(const char* overrideVariable, KelvoChar* buffer, int capacity) noexcept;

}  // namespace qvlog
