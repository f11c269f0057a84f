/*
 * RTLD_NOLOAD makes dlopen add a reference to a loaded library or return null.
 */
#include <dlfcn.h>

#include "loaded_library.h"

namespace kelvo::test {

common::LibraryHandle OpenIfLoaded(const std::string& file) {
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

}  // namespace kelvo::test
