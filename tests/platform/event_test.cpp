// Events keep the Windows contract: initial state, manual and automatic
// reset, waits with and without a time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "support/wait_until.h"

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
      if (event.Wait(kelvo::test::kPatienceMs)) ++released;
    });
  }
  // Each signal waits for its waiter, so that no signal meets a signalled
  // event (which would not be counted twice).
  for (int expected = 1; expected <= 3; ++expected) {
    event.Signal();
    kelvo::test::WaitUntil([&] { return released.load() >= expected && !event.IsSignalled(); });
    EXPECT_EQ(released.load(), expected);
  }
  for (auto& waiter : waiters) waiter.join();
  // A signal that released two waiters would have left the last one with
  // nobody to take it.
  EXPECT_FALSE(event.IsSignalled());
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event event(EventReset::kManual, false);
  std::atomic<int> started{0};
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      ++started;
      if (event.Wait(kelvo::test::kPatienceMs)) ++released;
    });
  }
  ASSERT_TRUE(kelvo::test::WaitUntil([&] { return started.load() == 3; }));
  event.Signal();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(event.IsSignalled()) << "a manual event stays signalled for later waits";
}
