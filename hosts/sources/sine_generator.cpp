#include "sine_generator.h"

#include <cmath>
#include <numbers>

namespace kelvo::host {

SineGenerator::SineGenerator(int sampleRate, int channels, double frequencyHz, double amplitude)
    : sampleRate_(sampleRate), channels_(channels), frequencyHz_(std::round(frequencyHz)), amplitude_(amplitude) {}

int16_t SineGenerator::Sample(int64_t frame, int channel) const {
  const double frequency = frequencyHz_ * (1.0 + channel / 2.0);
  // The phase of whole periods is dropped in integer arithmetic, so the
  // argument stays small however long the recording runs.
  const auto periodFrames = static_cast<int64_t>(sampleRate_);
  const double cycles = frequency * static_cast<double>(frame % periodFrames) / sampleRate_;
  const double value = amplitude_ * std::sin(2.0 * std::numbers::pi * cycles);
  return static_cast<int16_t>(std::lround(value * 32767.0));
}

void SineGenerator::Fill(int64_t firstFrame, int frames, int16_t* out) const {
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels_; ++c) *out++ = Sample(firstFrame + i, c);
  }
}

}  // namespace kelvo::host
