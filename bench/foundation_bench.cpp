// Foundation figures: the cost of one clock reading, how late SleepUntil
// wakes for frame-sized deadlines, and CopyFrame of a 1920x1080 frame
// against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "com/module_state.h"
#include "ratio_reporter.h"
#include "runtime/clock.h"
#include "runtime/frame.h"

namespace {

using kelvo::runtime::GetNanoTime;
using kelvo::runtime::SleepUntil;

void BM_GetNanoTime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetNanoTime());
}
BENCHMARK(BM_GetNanoTime);

// Lateness of the wake-up after deadlines 1, 5 and 16.7 ms ahead.
void BM_SleepUntilLateness(benchmark::State& state) {
  const auto ahead = static_cast<uint64_t>(state.range(0)) * 1000u;  // microseconds -> ns
  std::vector<double> latenessMs;
  for (auto _ : state) {
    const uint64_t deadline = GetNanoTime() + ahead;
    SleepUntil(deadline);
    latenessMs.push_back(static_cast<double>(GetNanoTime() - deadline) / 1e6);
  }
  std::sort(latenessMs.begin(), latenessMs.end());
  const auto at = [&](double q) {
    return latenessMs[static_cast<size_t>(q * static_cast<double>(latenessMs.size() - 1))];
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latenessMs.back();
}
BENCHMARK(BM_SleepUntilLateness)->Arg(1000)->Arg(5000)->Arg(16700)->Iterations(200)->UseRealTime();

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void BM_CopyFrame(benchmark::State& state) {
  kelvo::runtime::FramePtr src(kelvo::runtime::CreateFrame(kWidth, kHeight));
  kelvo::runtime::FramePtr dst(kelvo::runtime::CreateFrame(kWidth, kHeight));
  for (auto _ : state) {
    kelvo::runtime::CopyFrame(dst.get(), src.get(), 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kelvo::runtime::FrameBlockSize(kWidth, kHeight) - 512));
}
BENCHMARK(BM_CopyFrame);

// The same bytes as the four planes of the frame, in one piece.
void BM_MemcpyFrameBytes(benchmark::State& state) {
  const size_t bytes = kelvo::runtime::FrameBlockSize(kWidth, kHeight) - kelvo::runtime::kFrameSpareBytes;
  std::vector<uint8_t> src(bytes, 1);
  std::vector<uint8_t> dst(bytes, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFrameBytes);

}  // namespace

int main(int argc, char** argv) {
  kelvo::com::OnProcessAttach();
  benchmark::Initialize(&argc, argv);
  kelvo::bench::RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_CopyFrame", "BM_MemcpyFrameBytes"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
