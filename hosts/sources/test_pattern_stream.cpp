/*
 * Serves numbered test-pattern frames by two routes that share one frame counter: GetSample
 * renders on the caller's thread, PushLoop renders on the push thread and calls the handler. Both
 * go through RenderNext with the mutex held, which also guards the frame rate, the stop flag and
 * the frame maker that a format request can replace. Once Control has stopped delivery, GetSample
 * fails and the push loop ends; nothing here clears that flag.
 */
#include "test_pattern_stream.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "stream_id_property.h"

namespace kelvo::host {

Ref<TestPatternStream> TestPatternStream::Create(const TestPatternSettings& settings, std::shared_ptr<FrameStats> stats,
                                                 ClockFn clock) {
  return Ref<TestPatternStream>::Adopt(new TestPatternStream(settings, std::move(stats), std::move(clock)));
}

TestPatternStream::TestPatternStream(const TestPatternSettings& settings, std::shared_ptr<FrameStats> stats,
                                     ClockFn clock)
    : settings_(settings),
      stats_(std::move(stats)),
      clock_(std::move(clock)),
      pusher_([this](const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler) {
        PushLoop(stop, handler);
      }) {
  // The lookup result is dereferenced at once, so settings.fourcc has to be a format
  // FindPixelFormat knows.
  frames_ = std::make_unique<TestPatternFrames>(*FindPixelFormat(settings.fourcc), settings.width, settings.height);
  if (stats_) stats_->SetFrameRate(settings.frameRate);
}

TestPatternStream::~TestPatternStream() { pusher_.Stop(); }

HRESULT TestPatternStream::Init() noexcept { return S_OK; }

HRESULT TestPatternStream::Start() noexcept { return S_OK; }

void TestPatternStream::RenderNext(SampleRecord* record) {
  // The caller must hold mutex_: this uses frames_ and advances nextFrame_, and a number taken by
  // one route is not handed out by the other.
  frames_->Render(nextFrame_++).Describe(record);
  if (stats_) stats_->OnFrame(clock_());
}

HRESULT TestPatternStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *sample = nullptr;
  if (stopped_) return E_FAIL;
  // The method is noexcept, so an exception leaving it would end the process; it becomes an error
  // code and *sample stays null.
  try {
    RenderNext(&pulled_);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *sample = &pulled_;
  return S_OK;
}

HRESULT TestPatternStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT TestPatternStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  std::memset(info, 0, sizeof *info);
  info->streamType = kStreamTypeVideo;
  info->fourcc = frames_->Format().fourcc;
  info->width = info->referenceWidth = settings_.width;
  info->height = info->referenceHeight = settings_.height;
  return S_OK;
}

HRESULT TestPatternStream::Control(uint32_t command, void* data) noexcept {
  switch (command) {
    case control::kStopDelivering: {
      {
        // The lock ends before Stop because PushLoop takes the same mutex on each pass; waiting
        // for the loop with it held could deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
      }
      pusher_.Stop();
      return S_OK;
    }
    case control::kPixelFormat: {
      if (!data) return E_POINTER;
      const PixelFormat* wanted = FindPixelFormat(*static_cast<const uint32_t*>(data));
      if (settings_.formatFixed || !wanted) return S_FALSE;  // keeps its own format
      std::lock_guard<std::mutex> lock(mutex_);
      try {
        // Asking for the current format keeps the converted background. On a change the new maker
        // is complete before it replaces the old one, so a failed allocation leaves the old format
        // working, and nextFrame_ carries the numbering on.
        if (wanted->fourcc != frames_->Format().fourcc) {
          frames_ = std::make_unique<TestPatternFrames>(*wanted, settings_.width, settings_.height);
        }
      } catch (...) {
        return E_OUTOFMEMORY;
      }
      return S_OK;
    }
    case control::kFrameRate: {
      if (!data) return E_POINTER;
      std::lock_guard<std::mutex> lock(mutex_);
      settings_.frameRate = *static_cast<const double*>(data);
      if (stats_) stats_->SetFrameRate(settings_.frameRate);
      return S_OK;
    }
    default:
      // The capture rectangle is the engine's to apply; the other commands need nothing here.
      return S_OK;
  }
}

HRESULT TestPatternStream::GetProperty(uint32_t id, StreamProperty* buffer) noexcept {
  return AnswerStreamId(id, buffer, settings_.streamId);
}

HRESULT TestPatternStream::RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept {
  return pusher_.Register(handler);
}

// Absolute deadlines, so that the push rate does not drift with the work per frame.
void TestPatternStream::PushLoop(const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler) {
  auto deadline = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    double rate;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) break;
      // Read on each pass, so a rate set through Control applies from the next frame; zero or a
      // negative rate falls back to 30.
      rate = settings_.frameRate > 0.0 ? settings_.frameRate : 30.0;
      RenderNext(&pushed_);
    }
    // Called without the mutex, so a handler that calls GetInfo does not block on a lock its own
    // thread holds.
    handler->PushFrame(&pushed_);
    // At 30 frames a second this adds 33333333 ns. After a late pass the deadline may already be
    // past, and the loop then catches up without sleeping.
    deadline += std::chrono::nanoseconds(static_cast<int64_t>(1e9 / rate));
    std::this_thread::sleep_until(deadline);
  }
}

uint32_t TestPatternStream::CurrentFourcc() const {
  // Control can replace frames_ on another thread, so even this read needs the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_->Format().fourcc;
}

}  // namespace kelvo::host
