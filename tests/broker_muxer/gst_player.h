// A recording played through GStreamer's playbin, as a desktop player
// would: the length it reports, and the first picture it shows after a
// seek.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace muxer_test {

struct ShownPicture {
  bool ok = false;
  std::string error;
  double time = 0.0;  // seconds
  int width = 0;
  int height = 0;
  std::vector<uint8_t> luma;  // width * height
};

// accurate: the picture at the time asked for; otherwise the key frame
// the player snaps to.
ShownPicture PictureAfterSeek(const std::filesystem::path& file, double seconds, bool accurate);

// The length gst-discoverer-1.0 reports in seconds; negative when it
// reports none.
double DiscoveredDuration(const std::filesystem::path& file);

}  // namespace muxer_test
