// Waiting in a test for something another thread makes happen, with a
// bound that holds on a loaded machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace kelvo::test {

// Generous: only reached when something is wrong.
inline constexpr uint32_t kPatienceMs = 10000;

// Polls every millisecond until the condition holds or the time is up;
// the condition's last answer.
inline bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kelvo::test
