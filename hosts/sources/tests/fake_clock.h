// A clock the test moves by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host_clock.h"

namespace kelvo::host {

struct FakeClock {
  std::shared_ptr<std::atomic<uint64_t>> now = std::make_shared<std::atomic<uint64_t>>(1000000000);
  ClockFn Fn() const {
    auto shared = now;
    return [shared] { return shared->load(); };
  }
  void Advance(uint64_t ns) { *now += ns; }
};

}  // namespace kelvo::host
