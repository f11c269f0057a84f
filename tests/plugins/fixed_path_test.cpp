// The lookup's fixed working buffers take text up to their last unit and
// refuse, unchanged, whatever would not fit.
#include "plugins/fixed_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::plugins {
namespace {

// With a capacity of 8 one unit stays reserved for the terminator, so 3+4 fills the buffer, while
// 3+5 is refused and must leave "aaa". An empty append still fits a full buffer (7+0).
TEST(FixedPath, AcceptsAppendsUpToCapacityMinusOneAndRefusesMoreUnchanged) {
  const struct {
    size_t first;
    size_t second;
    bool secondFits;
  } cases[] = {{0, 7, true}, {3, 4, true}, {3, 5, false}, {7, 0, true}, {7, 1, false}, {0, 8, false}};
  for (const auto& c : cases) {
    FixedPath<char, 8> path;
    ASSERT_TRUE(path.Append(std::string(c.first, 'a')));
    EXPECT_EQ(path.Append(std::string(c.second, 'b')), c.secondFits) << c.first << "+" << c.second;
    const std::string expected = std::string(c.first, 'a') + (c.secondFits ? std::string(c.second, 'b') : "");
    EXPECT_EQ(std::string(path.view()), expected);
    EXPECT_EQ(std::string(path.c_str()), expected) << "terminated";
  }
}

TEST(FixedPath, AdoptsWhatAQueryWroteAndCutsAnUnterminatedWriteAtTheLastUnit) {
  FixedPath<char16_t, 6> written;
  const std::u16string text = u"abc";
  // Only the three letters are copied, with no zero after them, so Adopt can find length 3 only
  // because the fresh buffer already holds zeros there.
  std::copy(text.begin(), text.end(), written.data());
  written.Adopt();
  EXPECT_EQ(written.size(), 3u);
  EXPECT_TRUE(written.Append(u"de"));
  EXPECT_EQ(std::u16string(written.c_str()), u"abcde");

  FixedPath<char16_t, 6> overfull;
  // All six units are written, leaving no terminator. Adopt gives up the last one, so five remain
  // and the next append finds no room.
  std::fill(overfull.data(), overfull.data() + 6, u'z');
  overfull.Adopt();
  EXPECT_EQ(std::u16string(overfull.view()), u"zzzzz");
  EXPECT_FALSE(overfull.Append(u"y"));
}

}  // namespace
}  // namespace kelvo::plugins
