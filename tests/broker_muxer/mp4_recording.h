// A 10 s MP4 recording made through the muxer (H.264 with a key frame
// every 3 s, as the software encoder makes it, and AAC), and a look at its
// boxes as an ordinary reader sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "mp4_box.h"

namespace muxer_test {

inline constexpr int kRecordingFrames = 300;
inline constexpr int kRecordingAacPackets = 470;
inline constexpr double kFrameSeconds = 1.0 / 30;

const H264Stream& RecordingVideo();
const AacStream& RecordingAudio();

// Both streams through an MP4 muxer, in time order, then Close; false when
// a call fails.
bool RecordMp4(const std::filesystem::path& path);

// The length the packets give: the latest end of any packet, in seconds.
double PacketsLength(const std::filesystem::path& path);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// The top-level boxes that are not 'free', and the first live 'moov' box
// whole (empty when there is none).
struct LiveBoxes {
  std::vector<std::string> types;
  std::vector<uint8_t> movie;
  std::vector<uint8_t> fileType;
};
LiveBoxes ReadLiveBoxes(const std::filesystem::path& path);

// The box at a path of types below a box, e.g. {"trak", "mdia"}; the n-th
// match of the first type.
const broker::mux::mp4::BoxView* FindPath(const broker::mux::mp4::BoxView& from, const std::vector<std::string>& types,
                                          std::vector<std::vector<broker::mux::mp4::BoxView>>& storage, int nth = 0);

}  // namespace muxer_test
