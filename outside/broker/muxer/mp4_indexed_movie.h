// The moov box of an ordinary, fully indexed MP4, built from the early moov
// of a fragmented one and the samples its fragments describe: each track's
// sample description and edits are kept, its sample table (times, sizes,
// chunks, sync samples) is written whole and every duration is filled in.
// The fragment extension (mvex) is left out, so a reader sees no fragments.
// Chapters, when there are any, become the user data's chapter list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chapter_list.h"
#include "mp4_fragment_index.h"

namespace broker::mux::mp4 {

// False with the reason when the early moov cannot be read.
bool BuildIndexedMovie(const std::vector<uint8_t>& fragmentedMovie, const std::map<uint32_t, TrackFragments>& tracks,
                       std::vector<uint8_t>& movie, std::string& problem, const std::vector<Chapter>& chapters = {});

}  // namespace broker::mux::mp4
