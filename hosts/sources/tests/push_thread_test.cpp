// The push thread that the pushing sources share: each registration runs
// the loop with that handler on its own thread, after the last handler's
// loop has been stopped and has returned; a null handler only stops; the
// loop holds its handler for as long as it runs; going away stops and joins.
#include "push_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "host_object.h"

namespace kelvo::host {
namespace {

class CountingHandler final : public HostObject<ICaptureStreamPushFrameHandler> {
 public:
  HRESULT EnablePushMode() noexcept override { return S_OK; }
  HRESULT PushFrame(SampleRecord*) noexcept override { return S_OK; }
  HRESULT SetNextHandler(ICaptureStreamPushFrameHandler*) noexcept override { return S_OK; }
  // References beyond the test's own.
  ULONG Borrowed() {
    AddRef();
    return Release() - 1;
  }
};

// What the loops did, in order: "start N", "end N" for the Nth handler.
class LoopLog {
 public:
  PushThread::Loop LoopFor(const std::vector<ICaptureStreamPushFrameHandler*>& handlers) {
    return [this, handlers](const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler) {
      size_t n = 0;
      while (n < handlers.size() && handlers[n] != handler.Get()) ++n;
      Add("start " + std::to_string(n));
      std::mutex parked;
      std::unique_lock<std::mutex> lock(parked);
      std::condition_variable_any().wait(lock, stop, [] { return false; });
      Add("end " + std::to_string(n));
    };
  }
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // Until the loop of the last registration has begun.
  void WaitFor(size_t count) {
    while (Entries().size() < count) std::this_thread::yield();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(PushThread, EachHandlerGetsItsLoopOnlyAfterTheLastOnesLoopHasReturned) {
  auto first = Ref<CountingHandler>::Adopt(new CountingHandler());
  auto second = Ref<CountingHandler>::Adopt(new CountingHandler());
  LoopLog log;
  {
    PushThread pusher(log.LoopFor({first.Get(), second.Get()}));
    ASSERT_EQ(pusher.Register(first.Get()), S_OK);
    log.WaitFor(1);
    EXPECT_EQ(first->Borrowed(), 1u) << "the running loop holds its handler";
    ASSERT_EQ(pusher.Register(second.Get()), S_OK);
    log.WaitFor(3);
    EXPECT_EQ(first->Borrowed(), 0u) << "a stopped loop lets its handler go";
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"start 0", "end 0", "start 1"}));

    ASSERT_EQ(pusher.Register(nullptr), S_OK);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1"}));
    pusher.Stop();  // nothing left to stop
    ASSERT_EQ(pusher.Register(first.Get()), S_OK);
    log.WaitFor(5);
  }
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1", "start 0", "end 0"}))
      << "going away stops and joins the loop";
  EXPECT_EQ(first->Borrowed(), 0u);
  EXPECT_EQ(second->Borrowed(), 0u);
}

}  // namespace
}  // namespace kelvo::host
