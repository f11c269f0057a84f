// The picture a desktop player shows for a recording: GStreamer's playbin,
// paused, optionally after a seek, its video converted to grey.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::test {

// kKeyUnit: the key frame at or before the position, as a player snaps to;
// kAccurate: the picture of the position itself.
enum class GstSeek { kNone, kKeyUnit, kAccurate };

struct GstFrame {
  std::string error;  // empty when a frame came
  int64_t pts = -1;   // nanoseconds, as GStreamer stamps the buffer
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> pixels;  // stride * height

  // The pixels without the rows' padding: width * height.
  std::vector<uint8_t> Luma() const;
};

GstFrame ShownFrame(const std::filesystem::path& file, GstSeek seek = GstSeek::kNone, int64_t positionNs = 0);

}  // namespace kelvo::test
