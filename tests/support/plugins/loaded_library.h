// Asking the platform loader whether a library is loaded, without loading it.
#pragma once

#include <string>

#include "common/dynamic_library.h"

namespace kelvo::test {

// A handle with a reference of its own when the library at this path (as
// the platform loader names it) is loaded; null otherwise. Give it back
// with common::UnloadLibrary.
common::LibraryHandle OpenIfLoaded(const std::string& file);

}  // namespace kelvo::test
