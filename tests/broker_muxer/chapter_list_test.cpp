// Marker payloads give chapter titles (label, text, else the marker's
// number or count), and the list is in time order with each chapter ending where
// the next begins and the last at the end of the media.
#include "chapter_list.h"

#include <gtest/gtest.h>

#include <string>

namespace muxer_test {
namespace {

using broker::mux::Chapter;
using broker::mux::ChapterList;
using broker::mux::MarkerTitle;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(ChapterList, TitleComesFromTheLabelTheTextOrTheNumber) {
  struct Case {
    std::string payload;
    std::string title;
  } const cases[] = {
      {R"({"marker":3,"label":"marker 3"})", "marker 3"},
      {R"( { "marker" : 4 , "label" : "Scene \"B\" \\ \/" } )", "Scene \"B\" \\ /"},
      {R"({"label":"caf\u00e9 \ud83c\udfac"})", "caf\xC3\xA9 \xF0\x9F\x8E\xAC"},
      {R"({"marker":5,"label":""})", "Marker 5"},
      {R"({"marker":1002,"origin":"signal"})", "Marker 1002"},
      {R"({"origin":"signal","marker":1003})", "Marker 1003"},
      {R"({"marker":"x"})", "Marker 7"},
      {R"({})", "Marker 7"},
      {R"({"marker":8,"tags":["a"]})", "Marker 7"},
      {R"({"label":"unterminated)", "Marker 7"},
      {"just a note", "just a note"},
      {std::string("C string\0\0", 10), "C string"},
      {std::string("\x01\x02\xFF", 3), "Marker 7"},
      {"", "Marker 7"},
      {" \n", "Marker 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkerTitle(Bytes(c.payload), 7), c.title) << c.payload;
}

TEST(ChapterList, ChaptersAreInTimeOrderAndEndWhereTheNextBegins) {
  ChapterList list;
  EXPECT_TRUE(list.Empty());
  list.AddMarker(30, Bytes("c"));
  list.AddMarker(-1, Bytes(""));  // no time: left out, still counted
  list.AddMarker(10, Bytes(""));
  list.AddMarker(10, Bytes("b"));
  ASSERT_FALSE(list.Empty());
  const std::vector<Chapter> chapters = list.Chapters(50);
  ASSERT_EQ(chapters.size(), 3u);
  const Chapter expected[] = {{10, 10, "Marker 3"}, {10, 30, "b"}, {30, 50, "c"}};
  for (size_t i = 0; i < chapters.size(); ++i) {
    EXPECT_EQ(chapters[i].start, expected[i].start) << i;
    EXPECT_EQ(chapters[i].end, expected[i].end) << i;
    EXPECT_EQ(chapters[i].title, expected[i].title) << i;
  }
  EXPECT_EQ(list.Chapters(20).back().end, 30) << "a marker after the media's end is a chapter of no length";
}

}  // namespace
}  // namespace muxer_test
