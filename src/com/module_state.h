// The module-wide values of the engine library: the server lock count and
// the performance-counter frequency read once when the module is attached.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvo::com {

// What the library does when it is attached to a process: the 1 ms system
// timer period, then the counter frequency.
void OnProcessAttach() noexcept;

// Counts per second of the performance counter, as read at attach.
int64_t CounterFrequency() noexcept;

// Raised and lowered by IClassFactory::LockServer.
std::atomic<int32_t>& ServerLockCount() noexcept;

}  // namespace kelvo::com
