// BaseThread starts one worker at a time, restarts after the body returns,
// signals both events after a failed start, and joins on destruction.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/event.h"
#include "runtime/base_thread.h"

using kelvo::filters::BaseThread;
using kelvo::platform::Event;
using kelvo::platform::EventReset;

namespace {

// Runs until stopped, or returns at once when asked to.
class Worker final : public BaseThread {
 public:
  explicit Worker(bool returnAtOnce = false, std::atomic<bool>* returned = nullptr)
      : returnAtOnce_(returnAtOnce), returned_(returned) {}
  ~Worker() override { EndThread(); }

  void FailStarts() { SetThreadStackSize(static_cast<size_t>(1) << 62); }

  std::atomic<int> runs{0};
  Event started{EventReset::kAutomatic, false};

 protected:
  void Run() override {
    ++runs;
    started.Signal();
    while (!returnAtOnce_ && !StopRequested()) Event(EventReset::kManual, false).Wait(1);
    if (returned_) *returned_ = true;
  }

 private:
  bool returnAtOnce_;
  std::atomic<bool>* returned_;
};

}  // namespace

TEST(BaseThread, StartsOnceWhileRunningAndEndsOnRequest) {
  Worker worker;
  ASSERT_TRUE(worker.StartThread());
  ASSERT_TRUE(worker.started.Wait(5000));
  EXPECT_EQ(worker.ThreadState(), BaseThread::kRunning);
  EXPECT_FALSE(worker.StartThread()) << "a running object starts nothing";
  EXPECT_TRUE(worker.RequestStop());
  worker.Join();
  EXPECT_EQ(worker.ThreadState(), BaseThread::kFinished);
  EXPECT_EQ(worker.runs.load(), 1);
}

TEST(BaseThread, ABodyThatReturnsAtOnceStillLeavesFinishedAndCanRestart) {
  Worker worker(/*returnAtOnce=*/true);
  ASSERT_TRUE(worker.StartThread());
  ASSERT_TRUE(worker.started.Wait(5000));
  worker.Join();
  // The state is written after the exit signal; wait for it briefly.
  for (int i = 0; i < 1000 && worker.ThreadState() != BaseThread::kFinished; ++i)
    Event(EventReset::kManual, false).Wait(1);
  EXPECT_EQ(worker.ThreadState(), BaseThread::kFinished);
  ASSERT_TRUE(worker.StartThread()) << "a finished object starts a fresh thread";
  ASSERT_TRUE(worker.started.Wait(5000));
  worker.Join();
  EXPECT_EQ(worker.runs.load(), 2);
}

TEST(BaseThread, RequestStopOnIdleOrFinishedChangesNothing) {
  Worker worker(/*returnAtOnce=*/true);
  // Events are created signalled: StopRequested is true before any start.
  EXPECT_TRUE(worker.StopRequested());
  EXPECT_FALSE(worker.RequestStop());
  ASSERT_TRUE(worker.StartThread());
  ASSERT_TRUE(worker.started.Wait(5000));
  for (int i = 0; i < 1000 && worker.ThreadState() != BaseThread::kFinished; ++i)
    Event(EventReset::kManual, false).Wait(1);
  EXPECT_FALSE(worker.StopRequested()) << "the start reset the stop event";
  EXPECT_FALSE(worker.RequestStop());
  EXPECT_FALSE(worker.StopRequested()) << "a refused request leaves the stop event as it was";
}

TEST(BaseThread, AFailedStartSignalsBothEventsAndKeepsTheState) {
  Worker worker;
  worker.FailStarts();
  EXPECT_FALSE(worker.StartThread());
  EXPECT_EQ(worker.ThreadState(), BaseThread::kIdle);
  EXPECT_TRUE(worker.StopRequested());
  worker.Join();  // nothing to wait for: must return
  EXPECT_EQ(worker.runs.load(), 0);
}

TEST(BaseThread, DestructionEndsARunningWorkerBeforeItReturns) {
  std::atomic<bool> returned{false};
  {
    Worker worker(/*returnAtOnce=*/false, &returned);
    ASSERT_TRUE(worker.StartThread());
    ASSERT_TRUE(worker.started.Wait(5000));
    EXPECT_FALSE(returned.load());
  }
  EXPECT_TRUE(returned.load()) << "the body ran to its end before the object went";
  Worker neverStarted;  // destroying it must wait for nothing
  EXPECT_EQ(neverStarted.ThreadState(), BaseThread::kIdle);
}
