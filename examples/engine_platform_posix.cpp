#include <dlfcn.h>
#include <time.h>

#include <cstring>

#include "engine_platform.h"

namespace example {

DllGetClassObjectFn LoadEngine(const std::string& path, std::string* error) {
  // The engine finds its own outside libraries beside itself (its RPATH is
  // $ORIGIN), so a full path is all it needs.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *error = dlerror();
    return nullptr;
  }
  void* symbol = dlsym(library, "DllGetClassObject");
  if (!symbol) {
    *error = "no DllGetClassObject in " + path;
    return nullptr;
  }
  DllGetClassObjectFn function;
  std::memcpy(&function, &symbol, sizeof function);  // object to function pointer, as POSIX allows
  return function;
}

uint64_t EngineClockNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace example
