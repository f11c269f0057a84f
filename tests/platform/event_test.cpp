// Events keep the Windows contract: initial state, manual and automatic
// reset, waits with and without a time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/event.h"

using kelvo::platform::Event;
using kelvo::platform::EventReset;

TEST(Event, InitialStateAndResetKinds) {
  struct Case {
    EventReset reset;
    bool initial;
    bool firstWait;
    bool secondWait;
  };
  const Case cases[] = {
      {EventReset::kManual, true, true, true},
      {EventReset::kManual, false, false, false},
      {EventReset::kAutomatic, true, true, false},  // the first wait takes the signal
      {EventReset::kAutomatic, false, false, false},
  };
  for (const Case& c : cases) {
    Event event(c.reset, c.initial);
    EXPECT_EQ(event.Wait(0), c.firstWait);
    EXPECT_EQ(event.Wait(0), c.secondWait);
  }
}

TEST(Event, UnsignalClearsAManualEvent) {
  Event event(EventReset::kManual, true);
  event.Unsignal();
  EXPECT_FALSE(event.IsSignalled());
  event.Signal();
  EXPECT_TRUE(event.IsSignalled());
}

TEST(Event, TimedWaitTimesOutWhenNobodySignals) {
  Event event(EventReset::kManual, false);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(30));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(29));
}

TEST(Event, SignalFromAnotherThreadEndsAnEndlessWait) {
  Event event(EventReset::kAutomatic, false);
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event.Signal();
  });
  EXPECT_TRUE(event.Wait());
  signaller.join();
}

TEST(Event, AutomaticResetReleasesOneWaiterPerSignal) {
  Event event(EventReset::kAutomatic, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(2000)) ++released;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  event.Signal();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(released.load(), 1);
  // A signal that meets a signalled event is not counted twice, so each one
  // waits for its waiter.
  for (int expected = 2; expected <= 3; ++expected) {
    event.Signal();
    for (int i = 0; i < 2000 && released.load() < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(released.load(), expected);
  }
  for (auto& waiter : waiters) waiter.join();
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event event(EventReset::kManual, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(5000)) ++released;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  event.Signal();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
}
