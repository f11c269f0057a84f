// The MP4 chapter list: a 'chpl' box in the moov's user data, which
// libavformat's and other players' MP4 readers list as chapters. It holds
// at most 255 chapters (a one-byte count: later ones are left out) with
// their starts in 100-ns units and titles of at most 255 bytes.
#pragma once

#include <vector>

#include "chapter_list.h"
#include "mp4_box.h"

namespace broker::mux::mp4 {

inline constexpr size_t kMaxListedChapters = 255;

void WriteChapterListBox(BoxWriter& out, const std::vector<Chapter>& chapters);

// The moov's 'udta' with its chapter list: the boxes of udta (null when
// the moov has none) are kept, an earlier chapter list replaced.
void WriteUserDataWithChapters(BoxWriter& out, const BoxView* udta, const std::vector<Chapter>& chapters);

}  // namespace broker::mux::mp4
