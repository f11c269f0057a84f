/*
 * Keeps two atomics for the whole module. OnProcessAttach must run before CounterFrequency is
 * used, which gives 0 until then.
 */
#include "com/module_state.h"

#include "platform/system_clock.h"

namespace kelvo::com {

namespace {
std::atomic<int64_t> counterFrequency{0};
std::atomic<int32_t> serverLockCount{0};
}  // namespace

void OnProcessAttach() noexcept {
  platform::BeginOneMillisecondTimerPeriod();
  // Relaxed order is enough, as no other data is published through this value.
  counterFrequency.store(platform::ReadPerformanceFrequency(), std::memory_order_relaxed);
}

int64_t CounterFrequency() noexcept { return counterFrequency.load(std::memory_order_relaxed); }

std::atomic<int32_t>& ServerLockCount() noexcept { return serverLockCount; }

}  // namespace kelvo::com
