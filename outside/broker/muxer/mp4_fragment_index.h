// What a fragmented MP4 says about itself, read from its boxes without
// touching the media: the top-level layout, the early movie box and, per
// track, every sample its fragments describe, in decode order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mp4_box.h"
#include "mp4_box_file.h"

namespace broker::mux::mp4 {

struct TopLevelBox {
  BoxType type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct IndexedSample {
  uint32_t duration = 0;
  uint32_t size = 0;
  int32_t compositionOffset = 0;
  bool sync = false;
};

// Samples stored back to back: one chunk of the sample table.
struct SampleRun {
  uint64_t offset = 0;
  uint32_t count = 0;
};

struct TrackFragments {
  std::vector<IndexedSample> samples;
  std::vector<SampleRun> runs;
  uint64_t firstDecodeTime = 0;
  uint64_t endDecodeTime = 0;  // in the media time scale
};

struct FragmentedLayout {
  uint64_t fileSize = 0;
  std::vector<TopLevelBox> boxes;
  std::vector<uint8_t> movie;                 // the whole early moov box
  std::map<uint32_t, TrackFragments> tracks;  // by track id
};

// False with the reason when the file is not a complete fragmented MP4.
bool ReadFragmentedLayout(BoxFile& file, FragmentedLayout& layout, std::string& problem);

}  // namespace broker::mux::mp4
