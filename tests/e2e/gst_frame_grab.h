// One decoded video frame of a file as GStreamer shows it: a pipeline of
// decodebin into a grey picture, paused, optionally after a seek, and the
// frame it prerolls with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pattern_counter.h"

namespace kelvo::e2e {

enum class GstSeek { kNone, kKeyUnit, kAccurate };

struct GstFrame {
  std::string error;  // empty when a frame came
  int64_t pts = -1;   // nanoseconds, as GStreamer stamps the buffer
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> pixels;

  GreyPicture Picture() const { return {width, height, stride, pixels.data()}; }
};

GstFrame GrabGstFrame(const std::string& path, GstSeek seek = GstSeek::kNone, int64_t positionNs = 0);

}  // namespace kelvo::e2e
