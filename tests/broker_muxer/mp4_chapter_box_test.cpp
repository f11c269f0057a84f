// The MP4 chapter list box: starts in 100-ns units and titles as given, at
// most 255 chapters and 255-byte titles cut between UTF-8 characters, and
// a moov's user data keeps its other boxes when the list is put in.
#include "mp4_chapter_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace muxer_test {
namespace {

using broker::mux::Chapter;
using broker::mux::mp4::BoxView;
using broker::mux::mp4::BoxWriter;
using broker::mux::mp4::ByteReader;
using broker::mux::mp4::MakeBoxType;

struct Listed {
  uint64_t start;
  std::string title;
};

std::vector<Listed> ReadChapterList(const BoxView& chpl) {
  ByteReader reader(chpl.Body(), chpl.BodySize());
  EXPECT_EQ(reader.U32() >> 24, 1u) << "version 1";
  reader.U32();
  const uint8_t count = reader.U8();
  std::vector<Listed> listed;
  for (int i = 0; i < count; ++i) {
    const uint64_t start = reader.U64();
    const uint8_t length = reader.U8();
    const size_t at = reader.Offset();
    reader.Skip(length);
    listed.push_back({start, std::string(reinterpret_cast<const char*>(chpl.Body()) + at, length)});
  }
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.Left(), 0u);
  return listed;
}

BoxView OnlyBox(const std::vector<uint8_t>& bytes) {
  std::vector<BoxView> boxes;
  EXPECT_TRUE(broker::mux::mp4::ParseBoxes(bytes.data(), bytes.size(), boxes));
  return boxes.size() == 1 ? boxes[0] : BoxView{};
}

TEST(Mp4ChapterBox, ListsStartsAndTitlesWithinItsLimits) {
  std::string longTitle(254, 'a');
  longTitle += "\xC3\xA9\xC3\xA9";  // byte 255 would cut the first of these in two
  std::vector<Chapter> chapters = {{5000000, 0, "Intro"}, {12000000, 0, longTitle}, {13000000, 0, ""}};
  for (int i = 0; i < 300; ++i) chapters.push_back({20000000 + i, 0, "c"});
  BoxWriter out;
  broker::mux::mp4::WriteChapterListBox(out, chapters);
  const std::vector<uint8_t> bytes = out.Take();
  const BoxView chpl = OnlyBox(bytes);
  ASSERT_EQ(chpl.type, MakeBoxType("chpl"));
  const std::vector<Listed> listed = ReadChapterList(chpl);
  ASSERT_EQ(listed.size(), 255u) << "a one-byte count";
  EXPECT_EQ(listed[0].start, 5000000u);
  EXPECT_EQ(listed[0].title, "Intro");
  EXPECT_EQ(listed[1].title, std::string(254, 'a')) << "cut before the character that would not fit";
  EXPECT_EQ(listed[2].title, "");
  EXPECT_EQ(listed[254].start, 20000000u + 251);
}

TEST(Mp4ChapterBox, UserDataKeepsItsBoxesAndGetsOneChapterList) {
  BoxWriter udta;
  udta.Open(MakeBoxType("udta"));
  udta.Open(MakeBoxType("meta"));
  udta.U32(0x01020304);
  udta.Close();
  broker::mux::mp4::WriteChapterListBox(udta, {{1, 0, "old"}});
  udta.Close();
  const std::vector<uint8_t> old = udta.Take();
  const BoxView oldView = OnlyBox(old);

  for (const BoxView* existing : {&oldView, static_cast<const BoxView*>(nullptr)}) {
    BoxWriter out;
    broker::mux::mp4::WriteUserDataWithChapters(out, existing, {{7, 0, "new"}});
    const std::vector<uint8_t> bytes = out.Take();
    const BoxView written = OnlyBox(bytes);
    ASSERT_EQ(written.type, MakeBoxType("udta"));
    std::vector<BoxView> children;
    ASSERT_TRUE(broker::mux::mp4::ParseChildren(written, children));
    std::vector<uint32_t> types;
    for (const BoxView& child : children) types.push_back(child.type);
    if (existing) {
      EXPECT_EQ(types, (std::vector<uint32_t>{MakeBoxType("meta"), MakeBoxType("chpl")}));
      EXPECT_EQ(std::vector<uint8_t>(children[0].start, children[0].start + children[0].size),
                std::vector<uint8_t>(old.begin() + 8, old.begin() + 8 + 12))
          << "the other box is kept byte for byte";
    } else {
      EXPECT_EQ(types, (std::vector<uint32_t>{MakeBoxType("chpl")}));
    }
    const std::vector<Listed> listed = ReadChapterList(children.back());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].title, "new");
    EXPECT_EQ(listed[0].start, 7u);
  }
}

}  // namespace
}  // namespace muxer_test
