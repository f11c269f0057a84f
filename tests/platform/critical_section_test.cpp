// A critical section is recursive for its owner and excludes other threads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/critical_section.h"

using kelvo::CSingleLock;
using kelvo::platform::CriticalSection;

// Checks ownership by calling TryEnter from a second thread, because the owner's own TryEnter
// would succeed recursively and prove nothing. Each thread is joined at once, so the captured flag
// is read only after it has been written.
TEST(CriticalSection, OwnerEntersAgainAndOthersWaitUntilTheLastLeave) {
  CriticalSection section;
  section.Enter();
  section.Enter();  // recursive: must not deadlock
  bool otherGotIn = true;
  std::thread([&] { otherGotIn = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIn);
  section.Leave();
  std::thread([&] { otherGotIn = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIn) << "one Leave of two Enters keeps the section owned";
  section.Leave();
  // A thread that gets in must leave before it ends, or the section would be destroyed while still
  // owned.
  std::thread([&] {
    otherGotIn = section.TryEnter();
    if (otherGotIn) section.Leave();
  }).join();
  EXPECT_TRUE(otherGotIn);
}

TEST(CriticalSection, SingleLockLeavesOnScopeExit) {
  CriticalSection section;
  {
    CSingleLock lock(&section);
    bool otherGotIn = true;
    std::thread([&] { otherGotIn = section.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIn);
  }
  bool otherGotIn = false;
  std::thread([&] {
    otherGotIn = section.TryEnter();
    if (otherGotIn) section.Leave();
  }).join();
  EXPECT_TRUE(otherGotIn);
}
