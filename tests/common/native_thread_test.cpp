// Threads can be waited for repeatedly, closed unwaited, and report failure.
#include <gtest/gtest.h>

#include <atomic>

#include "common/native_thread.h"
#include "platform/event.h"
#include "support/wait_until.h"

using kelvo::common::NativeThread;

namespace {
unsigned CountOnce(void* argument) {
  ++*static_cast<std::atomic<int>*>(argument);
  return 0;
}

// A thread that waits to be let go and then says it has finished; the
// test keeps the event alive until then, as nobody joins the thread.
struct Release {
  kelvo::platform::Event go{kelvo::platform::EventReset::kManual, false};
  std::atomic<bool> finished{false};
};

unsigned WaitForRelease(void* argument) {
  auto* release = static_cast<Release*>(argument);
  release->go.Wait();
  release->finished = true;
  return 0;
}
}  // namespace

TEST(NativeThread, RunsTheEntryAndCanBeWaitedForTwice) {
  std::atomic<int> calls{0};
  NativeThread thread;
  ASSERT_TRUE(thread.Start(&CountOnce, &calls));
  EXPECT_TRUE(thread.Wait());
  EXPECT_TRUE(thread.Wait());
  EXPECT_EQ(calls.load(), 1);
}

TEST(NativeThread, CloseWithoutWaitLetsTheThreadFinishOnItsOwn) {
  Release release;
  NativeThread thread;
  ASSERT_TRUE(thread.Start(&WaitForRelease, &release));
  thread.Close();
  EXPECT_FALSE(thread.IsOpen());
  EXPECT_FALSE(thread.Wait());
  release.go.Signal();
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return release.finished.load(); })) << "the closed thread ran to its end";
}

TEST(NativeThread, AnImpossibleStackSizeFailsTheStart) {
  std::atomic<int> calls{0};
  NativeThread thread;
  EXPECT_FALSE(thread.Start(&CountOnce, &calls, static_cast<size_t>(1) << 62));
  EXPECT_FALSE(thread.IsOpen());
  EXPECT_EQ(calls.load(), 0);
}

TEST(NativeThread, ThreadIdsDifferBetweenThreads) {
  static std::atomic<uint32_t> otherId{0};
  NativeThread thread;
  ASSERT_TRUE(thread.Start(
      [](void*) -> unsigned {
        otherId = kelvo::common::CurrentThreadId();
        return 0;
      },
      nullptr));
  thread.Wait();
  EXPECT_NE(otherId.load(), 0u);
  EXPECT_NE(otherId.load(), kelvo::common::CurrentThreadId());
}
