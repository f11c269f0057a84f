// The frame of the encoder benchmarks: every encoder of a program gets the
// same 1920x1080 screen-content sequence at 30 fps, drawn before timing;
// each run reports its compressed size and process CPU time per frame; the
// repetitions of the encoders take turns and each plug-in's medians are
// printed as ratios against its peers. A benchmark program keeps only its
// codec's own encoders and settings.
#pragma once

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/encoder_plugin.h"
#include "kelvo/records.h"

namespace kelvo::bench {

inline constexpr int kEncodeWidth = 1920;
inline constexpr int kEncodeHeight = 1080;
inline constexpr int kEncodeFrameRate = 30;

// What one benchmark program runs.
struct EncoderBenchSetup {
  int frames = 0;  // encoded by each run
  int repetitions = 0;
  bool cpuPerRecordedSecond = false;  // also report CPU seconds per second of video
};

// The picture of frame `frame` of a run: one of a few distinct pictures in turn.
FrameRecord& BenchPicture(int frame);

// The plug-in's parameters for the benchmark's size and rate.
EncoderParams BenchParams(uint32_t fourcc);

// One run's frames and compressed bytes, and the process CPU time (every
// encoder thread included: less disturbed by other load than wall time)
// from the tally's making to its report.
class EncodeTally {
 public:
  EncodeTally();
  // The number of the frame to encode next.
  int NextFrame() { return frames_++; }
  void AddBytes(int64_t bytes) { bytes_ += bytes; }
  // The per-frame counters of the run.
  void Report(benchmark::State& state, const EncoderBenchSetup& setup) const;

 private:
  int64_t bytes_ = 0;
  int frames_ = 0;
  double cpuStartMs_;
};

// A plug-in reached through its encoder-info record, found by FOURCC in its library.
struct PluginEncoder {
  const char* library;  // "C264Encoder.dll"
  uint32_t fourcc;
  bool drainAtEnd;  // ask for held-back packets after the last frame
};
void EncodeThroughPlugin(benchmark::State& state, const EncoderBenchSetup& setup, const PluginEncoder& plugin);

// libavcodec's encoder of that name, given the size, YUV 4:2:0, the frame
// rate, the key-frame interval, no B-frames and global headers, then the
// codec's own settings by `configure`. Its frames reference the pictures
// without a copy, as the plug-ins do.
void EncodeThroughLibavcodec(benchmark::State& state, const EncoderBenchSetup& setup, const char* codecName,
                             const std::function<void(AVCodecContext*)>& configure);

struct EncoderRun {
  std::string name;
  std::function<void(benchmark::State&, const EncoderBenchSetup&)> run;
};
// (measured, reference) names whose median ratios are printed at the end.
using RatioPairs = std::vector<std::pair<std::string, std::string>>;

// The program's main: registers the runs in order and runs them.
int RunEncoderBenchmarks(int argc, char** argv, const EncoderBenchSetup& setup, const std::vector<EncoderRun>& runs,
                         const RatioPairs& ratios);

}  // namespace kelvo::bench
