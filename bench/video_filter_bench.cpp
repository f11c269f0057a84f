// The video filter in steady state at 1920x1080: the per-frame cost of the
// copy path against a plain memcpy of one YV12 frame in the same run, the
// per-frame cost of the direct path, and the pacing at 60 frames per second
// over 10 s (frame count and p99 of |interval - 16.667 ms|). The encoder is
// the do-nothing encoder double found through the real lookup; the source
// always has a frame. A frame's cost is how long the filter holds the
// host's frame, from GetSample to ReleaseSample: the copy into its own
// frame on the copy path, the encoding call on the direct path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "com/module_state.h"
#include "common/com_ptr.h"
#include "filters/video_capture_encoder.h"
#include "kelvo/identifiers.h"
#include "platform/system_clock.h"
#include "plugin_fixture.h"
#include "ratio_reporter.h"
#include "runtime/clock.h"
#include "streams/recording_muxer_stream.h"
#include "streams/video_frame_source.h"

namespace {

using kelvo::ComPtr;
using kelvo::runtime::GetNanoTime;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr size_t kYv12Bytes = static_cast<size_t>(kWidth) * kHeight * 3 / 2;
// The highest rate the filter paces (a higher one is recorded at 30): a
// 1 ms interval, well above either path's cost at this size.
constexpr double kHighestFrameRate = 1000.0;

// A video filter recording from an always-ready source until destroyed.
class RunningFilter {
 public:
  RunningFilter(uint32_t code, double frameRate)
      : plugins_({{kelvo::test::kNoHeaderDouble, {"C264", "H264"}}}),
        filter_(static_cast<IEncodeFilter*>(
            new kelvo::filters::CVideoCaptureEncoder(kelvo::filters::VideoFilterMode::kEncoding))),
        source_(kelvo::test::MakeDouble<kelvo::test::VideoFrameSource>(kWidth, kHeight)),
        muxer_(kelvo::test::MakeDouble<kelvo::test::RecordingMuxerStream>()) {
    // A host's YV12 frame: three planes, no alpha.
    source_->DefaultFrame()->planar.planes[3] = nullptr;
    kelvo::SettingsHead head{};
    head.streamType = kelvo::kStreamTypeVideo;
    head.fourcc = code;
    head.width = kWidth;
    head.height = kHeight;
    head.frameRate = frameRate;
    filter_->SetSettings(&head);
    filter_->SetSource(source_.Get());
    filter_->SetMuxerStream(muxer_.Get());
    ok_ = filter_->Init() == S_OK;
    filter_->Start();
  }
  ~RunningFilter() { filter_->Stop(); }
  RunningFilter(const RunningFilter&) = delete;
  RunningFilter& operator=(const RunningFilter&) = delete;

  bool ok() const { return ok_; }
  void KeepOnlyCounts() { muxer_->SetKeepSamples(false); }
  int32_t Frames() const { return source_->FramesHandedOut(); }
  // Sleeps in 1 ms steps, so that the waiting takes nothing from the worker.
  void WaitForFrames(int32_t count) const {
    while (Frames() < count) kelvo::platform::SleepMilliseconds(1);
  }
  uint64_t HandOutTime(int32_t frame) const { return source_->HandOutTimeAt(static_cast<size_t>(frame)); }
  uint64_t ReleaseTime(int32_t frame) const { return source_->ReleaseTimeAt(static_cast<size_t>(frame)); }
  std::vector<kelvo::test::WrittenSample> Packets() const { return muxer_->Samples(); }
  void Stop() { filter_->Stop(); }

 private:
  kelvo::test::PluginFixture plugins_;
  ComPtr<IEncodeFilter> filter_;
  ComPtr<kelvo::test::VideoFrameSource> source_;
  ComPtr<kelvo::test::RecordingMuxerStream> muxer_;
  bool ok_ = false;
};

// The machine may be busy with other work, which lengthens some frames by
// far more than they cost: each iteration's time is the median time per
// frame over a batch, from the source's own hand-out and release times, and
// the memcpy reference is measured the same way.
double MedianOf(std::vector<uint64_t>& values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return static_cast<double>(values[values.size() / 2]);
}

void MeasureFramesOf(benchmark::State& state, uint32_t code, int32_t batch) {
  RunningFilter run(code, kHighestFrameRate);
  if (!run.ok()) {
    state.SkipWithError("the filter did not initialise");
    return;
  }
  run.KeepOnlyCounts();
  run.WaitForFrames(32);  // warm up
  std::vector<uint64_t> perFrame(static_cast<size_t>(batch));
  for (auto _ : state) {
    const int32_t first = run.Frames();
    run.WaitForFrames(first + batch + 1);  // the batch's last frame is back before the next goes out
    for (int32_t i = 0; i < batch; ++i)
      perFrame[static_cast<size_t>(i)] = run.ReleaseTime(first + i) - run.HandOutTime(first + i);
    state.SetIterationTime(MedianOf(perFrame) / 1e9);
  }
  state.counters["frames"] = run.Frames();
}

void BM_CopyPathFrame(benchmark::State& state) { MeasureFramesOf(state, kelvo::fourcc::kH264, 64); }
// Fixed iteration counts: every run of the function starts a filter.
BENCHMARK(BM_CopyPathFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(150);

void BM_DirectPathFrame(benchmark::State& state) { MeasureFramesOf(state, kelvo::fourcc::kSoftwareH264, 64); }
BENCHMARK(BM_DirectPathFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(150);

// The bytes of one YV12 frame in one piece, as the copy path moves them.
void BM_MemcpyYv12Frame(benchmark::State& state) {
  constexpr int32_t kBatch = 64;
  std::vector<uint8_t> from(kYv12Bytes, 16);
  std::vector<uint8_t> to(kYv12Bytes, 0);
  std::vector<uint64_t> perCopy(kBatch);
  for (auto _ : state) {
    for (int32_t i = 0; i < kBatch; ++i) {
      const uint64_t begin = GetNanoTime();
      std::memcpy(to.data(), from.data(), kYv12Bytes);
      benchmark::ClobberMemory();
      perCopy[static_cast<size_t>(i)] = GetNanoTime() - begin;
    }
    state.SetIterationTime(MedianOf(perCopy) / 1e9);
  }
}
BENCHMARK(BM_MemcpyYv12Frame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(150);

// 60 frames per second for 10 s: how many frames fall into the 10 s and how
// far the intervals between their time stamps stray from 16.667 ms.
void BM_Pacing60FpsFor10s(benchmark::State& state) {
  constexpr int64_t kTenSeconds = 100000000;  // 100-ns units
  constexpr double kInterval = 1e9 / 60.0;    // ns
  for (auto _ : state) {
    RunningFilter run(kelvo::fourcc::kSoftwareH264, 60.0);
    if (!run.ok()) {
      state.SkipWithError("the filter did not initialise");
      return;
    }
    kelvo::platform::SleepMilliseconds(10300);
    run.Stop();
    std::vector<int64_t> times;
    for (const auto& packet : run.Packets()) {
      if (packet.presentationTime < kTenSeconds) times.push_back(packet.presentationTime);
    }
    std::vector<double> deviationsMs;
    for (size_t i = 1; i < times.size(); ++i) {
      const double interval = static_cast<double>(times[i] - times[i - 1]) * 100.0;
      deviationsMs.push_back(std::fabs(interval - kInterval) / 1e6);
    }
    std::sort(deviationsMs.begin(), deviationsMs.end());
    const auto at = [&](double q) {
      return deviationsMs.empty() ? 0.0
                                  : deviationsMs[static_cast<size_t>(q * static_cast<double>(deviationsMs.size() - 1))];
    };
    state.counters["frames_in_10s"] = static_cast<double>(times.size());
    state.counters["p50_dev_ms"] = at(0.5);
    state.counters["p99_dev_ms"] = at(0.99);
    state.counters["max_dev_ms"] = deviationsMs.empty() ? 0.0 : deviationsMs.back();
  }
}
BENCHMARK(BM_Pacing60FpsFor10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kelvo::com::OnProcessAttach();
  benchmark::Initialize(&argc, argv);
  kelvo::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_CopyPathFrame/iterations:150/manual_time", "BM_MemcpyYv12Frame/iterations:150/manual_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
