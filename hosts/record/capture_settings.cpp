#include "capture_settings.h"

#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::record {

namespace {
std::unique_ptr<CaptureSettings> Zeroed() { return std::make_unique<CaptureSettings>(); }
}  // namespace

std::unique_ptr<CaptureSettings> VideoSettings(const RecordOptions& options) {
  auto settings = Zeroed();
  SettingsHead& head = settings->head;
  head.streamType = kStreamTypeVideo;
  head.fourcc = options.encoder;
  if (options.push && options.encoder != fourcc::kVTHW) head.fourcc = fourcc::kVT64;
  if (options.video == VideoSource::kPassthrough) head.fourcc = fourcc::kUREG;
  head.width = options.outputWidth;
  head.height = options.outputHeight;
  head.frameRate = options.frameRate;
  // Carried to the encoder: the software encoder's speed (head offset 40).
  std::memcpy(head.carried, &options.encoderSpeed, sizeof options.encoderSpeed);
  if (options.crop) settings->tail.crop = *options.crop;
  return settings;
}

std::unique_ptr<CaptureSettings> AudioSettings(const RecordOptions& options) {
  auto settings = Zeroed();
  settings->head.streamType = kStreamTypeAudio;
  settings->head.fourcc = options.audioEncoder;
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
