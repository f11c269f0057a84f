// Encoder threads are sized from the processors the process may run on: a
// thread pinned to fewer processors than the machine has sees only those.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "usable_processors.h"

namespace kelvo::encoders {
namespace {

// The processors of this thread's mask, in order.
std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> allowed;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
  return allowed;
}

// UsableProcessors() on a thread of its own pinned to the first `count`
// allowed processors.
unsigned UsableWhenPinnedTo(const std::vector<int>& allowed, size_t count) {
  unsigned seen = 0;
  std::thread pinned([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0) seen = UsableProcessors();
  });
  pinned.join();
  return seen;
}

TEST(UsableProcessors, AreTheProcessorsOfTheAffinityMask) {
  const std::vector<int> allowed = AllowedProcessors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(UsableProcessors(), allowed.size());
  EXPECT_EQ(UsableWhenPinnedTo(allowed, 1), 1u);
  if (allowed.size() >= 3) {
    EXPECT_EQ(UsableWhenPinnedTo(allowed, 2), 2u);
  } else {
    GTEST_LOG_(INFO) << "two-processor case left out: the mask holds " << allowed.size();
  }
}

}  // namespace
}  // namespace kelvo::encoders
