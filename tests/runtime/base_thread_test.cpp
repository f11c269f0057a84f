// BaseThread starts one worker at a time, restarts after the body returns,
// signals both events after a failed start, and joins on destruction; its
// start hand-shake returns only once the worker is ready (or its body has
// ended) and holds the worker until go, and a stop releases a worker held
// there and calls the hook that wakes whatever waits on the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event.h"
#include "platform/system_clock.h"
#include "runtime/base_thread.h"
#include "support/wait_until.h"

using kelvo::platform::Event;
using kelvo::platform::EventReset;
using kelvo::runtime::BaseThread;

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

// Goes through the hand-shake, then waits for requests of its own until
// stopped, like a source's worker; a consumer waits for its output. Or
// returns at once without the hand-shake, like a body that fails early.
class HandshakeWorker final : public BaseThread {
 public:
  explicit HandshakeWorker(uint32_t delayBeforeReadyMs = 0, bool skipHandshake = false)
      : delayBeforeReadyMs_(delayBeforeReadyMs), skipHandshake_(skipHandshake) {}
  ~HandshakeWorker() override { EndThread(); }

  using BaseThread::EndThread;
  using BaseThread::SignalGo;
  using BaseThread::StartThreadAndAwaitReady;
  using BaseThread::WakeForStop;
  void FailStarts() { SetThreadStackSize(static_cast<size_t>(1) << 62); }

  std::atomic<int> runs{0};
  std::atomic<bool> ready{false};   // set just before the ready signal
  std::atomic<bool> wentOn{false};  // past the wait for go
  std::atomic<bool> stopSeenAfterGo{false};
  std::atomic<int> wakeCalls{0};
  Event output{EventReset::kManual, false};  // what a consumer waits for

 protected:
  void Run() override {
    ++runs;
    if (skipHandshake_) return;
    kelvo::platform::SleepMilliseconds(delayBeforeReadyMs_);
    ready = true;
    SignalReadyAndWaitForGo();
    stopSeenAfterGo = StopRequested();
    wentOn = true;
    // Bounded only so that a missing wake-up fails the test instead of hanging it.
    while (!StopRequested()) request_.Wait(2 * kelvo::test::kPatienceMs);
  }
  void WakeWaitersOnStop() noexcept override {
    ++wakeCalls;
    request_.Signal();
    output.Signal();
  }

 private:
  const uint32_t delayBeforeReadyMs_;
  const bool skipHandshake_;
  Event request_{EventReset::kAutomatic, false};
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

TEST(BaseThreadHandshake, TheStarterReturnsOnlyOnceTheWorkerIsReadyAndTheWorkerWaitsForGo) {
  HandshakeWorker worker(/*delayBeforeReadyMs=*/50);
  ASSERT_TRUE(worker.StartThreadAndAwaitReady());
  EXPECT_TRUE(worker.ready.load()) << "returned before the worker was ready";
  kelvo::platform::SleepMilliseconds(20);
  EXPECT_FALSE(worker.wentOn.load()) << "the worker went on without go";
  worker.SignalGo();
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return worker.wentOn.load(); }));
  EXPECT_FALSE(worker.stopSeenAfterGo.load()) << "go is no stop";
  EXPECT_EQ(worker.wakeCalls.load(), 0) << "the hook belongs to stops only";
}

TEST(BaseThreadHandshake, NoNewThreadMeansNoWait) {
  HandshakeWorker running;
  ASSERT_TRUE(running.StartThreadAndAwaitReady());
  EXPECT_FALSE(running.StartThreadAndAwaitReady()) << "a running worker signals ready no more";
  EXPECT_EQ(running.runs.load(), 1);

  HandshakeWorker failing;
  failing.FailStarts();
  EXPECT_FALSE(failing.StartThreadAndAwaitReady()) << "a thread that never began signals nothing";
  EXPECT_EQ(failing.runs.load(), 0);
}

TEST(BaseThreadHandshake, AWorkerThatNeverGetsGoEndsWhenStopped) {
  const struct {
    const char* label;
    uint32_t delayBeforeReadyMs;
    bool awaitReady;  // else the stop comes before the worker reaches its wait for go
  } cases[] = {{"stopped while it waits for go", 0, true}, {"stopped before it waits for go", 50, false}};
  for (const auto& c : cases) {
    HandshakeWorker worker(c.delayBeforeReadyMs);
    ASSERT_TRUE(c.awaitReady ? worker.StartThreadAndAwaitReady() : worker.StartThread()) << c.label;
    EXPECT_TRUE(worker.RequestStop()) << c.label;
    if (c.awaitReady) {
      kelvo::platform::SleepMilliseconds(10);
      EXPECT_FALSE(worker.wentOn.load()) << "a stop request alone does not wake the worker";
      EXPECT_EQ(worker.wakeCalls.load(), 0) << "nor does it call the hook";
    }
    worker.WakeForStop();
    ASSERT_TRUE(kelvo::test::WaitUntil([&] { return worker.ThreadState() == BaseThread::kFinished; })) << c.label;
    worker.Join();
    EXPECT_TRUE(worker.stopSeenAfterGo.load()) << c.label << ": let through by the stop, and it sees the stop";
    EXPECT_EQ(worker.wakeCalls.load(), 1) << c.label;
  }
}

TEST(BaseThreadHandshake, ABodyThatEndsWithoutSignallingReadyReleasesItsStarter) {
  HandshakeWorker worker(/*delayBeforeReadyMs=*/0, /*skipHandshake=*/true);
  std::atomic<bool> returned{false};
  bool started = false;
  std::thread starter([&] {
    started = worker.StartThreadAndAwaitReady();
    returned = true;
  });
  const bool released = kelvo::test::WaitUntil([&] { return returned.load(); });
  if (!released) worker.WakeForStop();  // frees the starter so that the failure is reported, not hung
  starter.join();
  EXPECT_TRUE(released) << "the starter waited for a ready signal from a body that had ended";
  EXPECT_TRUE(started);
  EXPECT_EQ(worker.runs.load(), 1);
}

TEST(BaseThreadHandshake, ARestartWaitsForTheNewWorkersReadyNotAnEndedOnes) {
  HandshakeWorker worker(/*delayBeforeReadyMs=*/50);
  ASSERT_TRUE(worker.StartThreadAndAwaitReady());
  worker.SignalGo();
  worker.EndThread();  // the ended body leaves a ready signal behind
  worker.ready = false;
  ASSERT_TRUE(worker.StartThreadAndAwaitReady());
  EXPECT_TRUE(worker.ready.load()) << "returned on the ended body's ready signal";
  EXPECT_EQ(worker.runs.load(), 2);
}

TEST(BaseThreadHandshake, TheStopHookWakesAConsumerAndTheWorkersOwnWait) {
  HandshakeWorker worker;
  ASSERT_TRUE(worker.StartThreadAndAwaitReady());
  worker.SignalGo();
  ASSERT_TRUE(kelvo::test::WaitUntil([&] { return worker.wentOn.load(); }));
  std::atomic<bool> consumerWoke{false};
  std::thread consumer([&] { consumerWoke = worker.output.Wait(kelvo::test::kPatienceMs); });
  kelvo::platform::SleepMilliseconds(10);
  EXPECT_FALSE(consumerWoke.load());
  worker.RequestStop();
  worker.WakeForStop();
  consumer.join();
  EXPECT_TRUE(consumerWoke.load());
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return worker.ThreadState() == BaseThread::kFinished; }))
      << "the worker's own wait for a request was woken as well";
  worker.Join();

  worker.WakeForStop();
  EXPECT_EQ(worker.wakeCalls.load(), 2) << "called on a finished worker too: a consumer may still wait";
}

TEST(BaseThreadHandshake, EndingTheThreadWakesEverythingAWorkerWaitsOn) {
  HandshakeWorker heldAtGo;
  ASSERT_TRUE(heldAtGo.StartThreadAndAwaitReady());
  heldAtGo.EndThread();  // would wait for ever if it did not release the go wait
  EXPECT_EQ(heldAtGo.ThreadState(), BaseThread::kIdle);
  EXPECT_EQ(heldAtGo.wakeCalls.load(), 1);

  HandshakeWorker waitingForRequest;
  ASSERT_TRUE(waitingForRequest.StartThreadAndAwaitReady());
  waitingForRequest.SignalGo();
  ASSERT_TRUE(kelvo::test::WaitUntil([&] { return waitingForRequest.wentOn.load(); }));
  waitingForRequest.EndThread();
  EXPECT_EQ(waitingForRequest.ThreadState(), BaseThread::kIdle);
  EXPECT_EQ(waitingForRequest.wakeCalls.load(), 1) << "the hook woke the worker's wait for a request";
}
