/*
 * Turns the recorder's options into the engine's settings records, with one builder for each kind
 * of stream. Each builder fills a fresh record and hands its ownership to the caller. Video
 * carries more than the others: the software encoder's request as raw bytes in the head, and the
 * crop in the tail.
 */
#include "capture_settings.h"

#include <cmath>
#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::record {

namespace {
std::unique_ptr<CaptureSettings> Zeroed() { return std::make_unique<CaptureSettings>(); }

// Rounds to the nearest millisecond instead of cutting off: 0.0006 s becomes 1, not 0.
int32_t Milliseconds(double seconds) { return static_cast<int32_t>(std::lround(seconds * 1000.0)); }
}  // namespace

SoftwareEncoderRequest EncoderRequest(const RecordOptions& o) {
  SoftwareEncoderRequest request{};
  request.speed = o.encoderSpeed;
  // Quality wins when both it and a bit rate are set; with neither, the rate control keeps its
  // initial value.
  if (o.quality) {
    request.rateControl = RateControl::kQuality;
    request.quality = static_cast<float>(*o.quality);
  } else if (o.bitRateKbps) {
    request.rateControl = RateControl::kAverageRate;
    request.bitRateKbps = *o.bitRateKbps;
  }
  request.vbvMaxRateKbps = o.maxRateKbps.value_or(0);
  request.vbvBufferKbits = o.bufferKbits.value_or(0);
  request.keyframeMs = o.keyframeSeconds ? Milliseconds(*o.keyframeSeconds) : 0;
  return request;
}

std::unique_ptr<CaptureSettings> VideoSettings(const RecordOptions& options) {
  auto settings = Zeroed();
  SettingsHead& head = settings->head;
  head.streamType = kStreamTypeVideo;
  head.fourcc = options.encoder;
  // Later lines override earlier ones: pass-through beats push, and push replaces any chosen
  // encoder except kVTHW.
  if (options.push && options.encoder != fourcc::kVTHW) head.fourcc = fourcc::kVT64;
  if (options.video == VideoSource::kPassthrough) head.fourcc = fourcc::kUREG;
  head.width = options.outputWidth;
  head.height = options.outputHeight;
  head.frameRate = options.frameRate;
  // Carried to the encoder: the software encoder's speed and rate control.
  const SoftwareEncoderRequest request = EncoderRequest(options);
  // A plain byte copy, so the request must stay trivially copyable and no larger than
  // head.carried.
  std::memcpy(head.carried, &request, sizeof request);
  if (options.crop) settings->tail.crop = *options.crop;
  return settings;
}

std::unique_ptr<CaptureSettings> AudioSettings(const RecordOptions& options) {
  auto settings = Zeroed();
  settings->head.streamType = kStreamTypeAudio;
  settings->head.fourcc = options.audioEncoder;
  // The audio record reuses the picture fields: 48000 Hz stereo is stored as width 48000 and
  // height 2.
  settings->head.width = options.sampleRate;
  settings->head.height = options.channels;
  return settings;
}

std::unique_ptr<CaptureSettings> DataSettings(uint32_t kind) {
  auto settings = Zeroed();
  settings->head.streamType = kStreamTypeExtraData;
  settings->head.fourcc = kind;
  return settings;
}

}  // namespace kelvo::record
