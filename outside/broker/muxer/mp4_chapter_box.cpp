/*
 * Writes the chpl chapter list and rebuilds the udta box around it, copying the other children
 * unchanged.
 */
#include "mp4_chapter_box.h"

#include <algorithm>

namespace broker::mux::mp4 {

namespace {

constexpr BoxType kChpl = MakeBoxType("chpl");
constexpr BoxType kUdta = MakeBoxType("udta");
constexpr size_t kMaxTitleBytes = 255;

// At most kMaxTitleBytes, never half a UTF-8 sequence.
size_t TitleLength(const std::string& title) {
  // title[length] is the first byte left out. While it is a continuation byte the cut is inside a
  // character: with a two-byte letter at 254 and 255, the length goes from 255 to 254.
  size_t length = std::min(title.size(), kMaxTitleBytes);
  if (length < title.size()) {
    while (length > 0 && (static_cast<uint8_t>(title[length]) & 0xC0) == 0x80) --length;
  }
  return length;
}

}  // namespace

void WriteChapterListBox(BoxWriter& out, const std::vector<Chapter>& chapters) {
  const size_t count = std::min(chapters.size(), kMaxListedChapters);
  out.OpenFull(kChpl, 1, 0);
  out.U32(0);  // reserved in version 1
  out.U8(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const Chapter& chapter = chapters[i];
    const size_t length = TitleLength(chapter.title);
    // A negative start would become a huge unsigned value, so it is written as 0.
    out.U64(static_cast<uint64_t>(std::max<int64_t>(0, chapter.start)));
    out.U8(static_cast<uint8_t>(length));
    out.Bytes(reinterpret_cast<const uint8_t*>(chapter.title.data()), length);
  }
  out.Close();
}

void WriteUserDataWithChapters(BoxWriter& out, const BoxView* udta, const std::vector<Chapter>& chapters) {
  out.Open(kUdta);
  std::vector<BoxView> children;
  // With no udta, or one that does not parse, the new box holds just the chapter list.
  if (udta && ParseChildren(*udta, children)) {
    for (const BoxView& box : children) {
      if (box.type != kChpl) out.Box(box);
    }
  }
  WriteChapterListBox(out, chapters);
  out.Close();
}

}  // namespace broker::mux::mp4
