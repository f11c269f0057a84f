// Decoding a recording's first video stream with libavformat and
// libavcodec, as a player would.
#pragma once

#include <filesystem>

namespace muxer_test {

struct DecodedVideo {
  bool opened = false;
  int frames = 0;  // pictures the decoder gave out
  int width = 0;
  int height = 0;
  int errors = 0;  // packets the decoder refused
};

DecodedVideo DecodeVideo(const std::filesystem::path& file);

}  // namespace muxer_test
