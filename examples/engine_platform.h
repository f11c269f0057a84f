// The two things a host does differently on each operating system: loading
// the engine library and reading the clock that the engine stamps with.
// engine_platform_posix.cpp and engine_platform_win32.cpp implement them.
#pragma once

#include <cstdint>
#include <string>

#include <kelvo/kelvo.h>

namespace example {

// Loads the engine library at `path` and returns its one export, or null
// with the loader's message in `error`. The library stays loaded until the
// process ends: the engine's worker threads run its code until Stop.
DllGetClassObjectFn LoadEngine(const std::string& path, std::string* error);

// The engine's clock in nanoseconds: CLOCK_MONOTONIC on Linux, the
// performance counter on Windows. Audio time stamps are this value / 100.
uint64_t EngineClockNanoseconds();

}  // namespace example
