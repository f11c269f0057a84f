// A recording read back through libavformat: its container, and for
// every stream the codec, picture or sound format, packet count, duration
// and the time stamps of its packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interval_stats.h"

namespace kelvo::inspect {

struct StreamReport {
  int index = 0;
  std::string type;   // "video", "audio", "data" or another libavutil media type name
  std::string codec;  // "h264", "aac", "pcm_s16le"
  int width = 0;
  int height = 0;
  int sampleRate = 0;
  int channels = 0;
  // What the encoder wrote of its settings (encoder_settings.h); empty when
  // neither the codec headers nor the first packet say.
  std::string encoderSettings;
  std::vector<double> times;      // presentation times in seconds, in packet order
  std::vector<double> durations;  // packet durations in seconds (0 when unknown)
  int64_t keyframes = 0;
  double duration = 0.0;  // from the first packet's time to the end of the last
  IntervalStats stats;
};

struct MediaReport {
  std::string path;
  std::string container;  // libavformat's name: "matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2", "mpegts"
  int64_t fileBytes = 0;
  double containerDuration = 0.0;  // what the container states, 0 when it states nothing
  std::vector<StreamReport> streams;
  std::string error;  // not empty when the file could not be read
  // True when the file ended in the middle of a packet or a header (a cut recording).
  bool truncated = false;

  const StreamReport* FirstOfType(const std::string& type) const;
};

MediaReport InspectMedia(const std::string& path);

}  // namespace kelvo::inspect
