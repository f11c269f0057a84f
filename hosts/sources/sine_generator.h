// Signed 16-bit interleaved sine samples, computed from the absolute sample
// index so that the phase runs on across packets without drift.
#pragma once

#include <cstdint>

namespace kelvo::host {

class SineGenerator {
 public:
  // Channel c plays frequencyHz x (1 + c / 2): 440 Hz and 660 Hz in stereo.
  // The frequency is rounded to whole hertz, which keeps every second of
  // samples identical and the phase exact.
  SineGenerator(int sampleRate, int channels, double frequencyHz = 440.0, double amplitude = 0.25);

  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }
  // Writes frames x channels samples, starting at the frame with that index.
  void Fill(int64_t firstFrame, int frames, int16_t* out) const;
  int16_t Sample(int64_t frame, int channel) const;

 private:
  int sampleRate_;
  int channels_;
  double frequencyHz_;
  double amplitude_;
};

}  // namespace kelvo::host
