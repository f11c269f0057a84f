// Decoding a recording's first video stream with libavformat and
// libavcodec, as a player would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace muxer_test {

struct DecodedVideo {
  bool opened = false;
  int frames = 0;  // pictures the decoder gave out
  int width = 0;
  int height = 0;
  int errors = 0;  // packets the decoder refused
};

DecodedVideo DecodeVideo(const std::filesystem::path& file);

// The luma plane (width * height) of the picture shown at that time, played
// from the start without seeking; empty when there is none.
std::vector<uint8_t> DecodeLumaAt(const std::filesystem::path& file, double seconds);

}  // namespace muxer_test
