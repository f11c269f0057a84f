// CAudioCaptureEncoder: the encoding filter of an audio stream. Its worker
// pulls samples, re-stamps them against the recording's start with paused
// time cut out, encodes them and writes the packets. A 'PCM ' stream whose
// encoder has no EncodeSample writes the re-stamped samples themselves.
#pragma once

#include "filters/capture_base.h"

namespace kelvo::filters {

class CAudioCaptureEncoder : public CCaptureBase {
 public:
  CAudioCaptureEncoder() noexcept = default;
  ~CAudioCaptureEncoder() override;

 protected:
  void Run() override;

 private:
  // Gives back and drops what the source holds while paused.
  void DrainWhilePaused() noexcept;
  // Re-stamps, encodes and writes one sample.
  void EncodeAndWrite(SampleRecord* sample) noexcept;
  // At the end of a recording, encodes and writes what the source already
  // has ready (a worker behind the source under load would lose it), then
  // drains the encoder.
  void FinishRecording() noexcept;
  // At the end of a recording, writes what the encoder still holds back
  // (an AAC encoder keeps up to two frames), so the audio's tail is kept.
  void DrainEncoder() noexcept;
};

}  // namespace kelvo::filters
