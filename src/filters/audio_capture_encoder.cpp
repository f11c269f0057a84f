/*
 * Runs the worker of an audio recording: a loop that pulls a sample from the source, moves its
 * time stamp, encodes it, writes the packet and gives the sample back. The way out depends on the
 * state at the stop. A running worker first takes the samples the source has ready and then
 * empties the encoder; a paused one only empties the encoder, since samples taken during a pause
 * are dropped.
 */
#include "filters/audio_capture_encoder.h"

#include <optional>

#include "adapters/encoder_plugin.h"
#include "filters/encoder_codes.h"
#include "platform/system_clock.h"
#include "runtime/clock.h"

namespace kelvo::filters {

namespace {

constexpr uint32_t kIdleSleepMs = 1;
constexpr uint32_t kPausedWaitMs = 1;
constexpr int kMaxDrainPackets = 100;  // bounds the drain of a misbehaving encoder
constexpr int kMaxTailSamples = 200;   // bounds the tail of a source that never runs dry

}  // namespace

// Ended here because the thread runs this class's Run; once the base destructor is reached, the
// derived part of the object is gone.
CAudioCaptureEncoder::~CAudioCaptureEncoder() { EndThread(); }

void CAudioCaptureEncoder::DrainWhilePaused() noexcept {
  SampleRecord* sample = nullptr;
  Source()->GetSample(&sample);
  Source()->ReleaseSample(sample);
}

void CAudioCaptureEncoder::EncodeAndWrite(SampleRecord* sample) noexcept {
  const std::optional<int64_t> moved = MoveOntoTimeLine(sample->presentationTime);
  // Taken before the recording began.
  if (!moved) return;
  sample->presentationTime = *moved;
  sample->decodeTime = sample->presentationTime;

  SampleRecord* packet = nullptr;
  int64_t extra = 0;
  if (adapters::CanEncodeSamples(*Encoder())) {
    adapters::EncodeSample(*Encoder(), EncoderHandle(), sample, &packet, &extra);
  } else if (Settings().fourcc == fourcc::kPcm) {
    // The packet is the source's own sample here, so the caller may give it back only after this
    // method has returned.
    packet = sample;
  }
  // Written even when the stop came during the encode: the recording ends
  // after its last packet, not before it.
  if (!packet) return;
  if (!Header()) RebuildAndSendCodecHeader();
  WriteToMuxer(packet, extra);
}

void CAudioCaptureEncoder::DrainEncoder() noexcept {
  if (!Encoder() || !EncoderHandle() || !adapters::CanEncodeSamples(*Encoder())) return;
  for (int pass = 0; pass < kMaxDrainPackets; ++pass) {
    SampleRecord* packet = nullptr;
    int64_t extra = 0;
    // A null sample asks the encoder for what it holds back; no packet in return ends the drain.
    adapters::EncodeSample(*Encoder(), EncoderHandle(), nullptr, &packet, &extra);
    if (!packet) return;
    if (!Header()) RebuildAndSendCodecHeader();
    WriteToMuxer(packet, extra);
  }
}

void CAudioCaptureEncoder::FinishRecording() noexcept {
  for (int taken = 0; taken < kMaxTailSamples; ++taken) {
    SampleRecord* sample = nullptr;
    Source()->GetSample(&sample);
    if (!sample) break;
    EncodeAndWrite(sample);
    Source()->ReleaseSample(sample);
  }
  DrainEncoder();
}

void CAudioCaptureEncoder::Run() {
  SignalReadyAndWaitForGo();
  // Set after the wait, so the time between Init and Start does not count as recording time.
  SetStartTime(runtime::GetNanoTime());
  for (;;) {
    if (IsPaused()) {
      if (StopRequested()) return DrainEncoder();
      DrainWhilePaused();
      WaitForResume(kPausedWaitMs);
      continue;
    }
    if (StopRequested()) return FinishRecording();
    SampleRecord* sample = nullptr;
    Source()->GetSample(&sample);
    if (!sample) {
      platform::SleepMilliseconds(kIdleSleepMs);
      continue;
    }
    EncodeAndWrite(sample);
    Source()->ReleaseSample(sample);
  }
}

}  // namespace kelvo::filters
