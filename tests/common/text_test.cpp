// UTF-16 text converts to UTF-8 and back without loss, drops what cannot be
// represented, and the ANSI conversion keeps ASCII intact on every platform.
#include <gtest/gtest.h>

#include "common/text.h"

using namespace kelvo::platform;

TEST(Text, Utf8RoundTripsEveryPlane) {
  const KString samples[] = {
      KELVO_TEXT(""), KELVO_TEXT("plain ascii"),
      KString{0x00E9, 0x00FC},                // Latin-1 letters
      KString{0x20AC, 0x4E2D},                // euro sign, CJK
      KString{0xD83C, 0xDFA5, u'x'},          // U+1F3A5 as a surrogate pair
  };
  for (const KString& sample : samples) EXPECT_EQ(FromUtf8(ToUtf8(sample)), sample);
  EXPECT_EQ(ToUtf8(KString{0x20AC}), "\xE2\x82\xAC");
  EXPECT_EQ(ToUtf8(KString{0xD83C, 0xDFA5}), "\xF0\x9F\x8E\xA5");
}

TEST(Text, MalformedInputIsDroppedNotPassedOn) {
  EXPECT_EQ(ToUtf8(KString{u'a', 0xD800, u'b'}), "ab");    // lone high surrogate
  EXPECT_EQ(ToUtf8(KString{0xDC00, u'c'}), "c");           // lone low surrogate
  EXPECT_EQ(FromUtf8("a\xFF" "b"), KELVO_TEXT("ab"));      // not a lead byte
  EXPECT_EQ(FromUtf8("a\xE2\x82"), KELVO_TEXT("a"));       // cut sequence
  EXPECT_EQ(FromUtf8("\xC0\xAF"), KELVO_TEXT(""));         // overlong form
}

TEST(Text, AnsiKeepsAsciiAndLengthCountsUnits) {
  EXPECT_EQ(ToAnsi(KELVO_TEXT("C:/Plugins/C264.dll")), "C:/Plugins/C264.dll");
  EXPECT_EQ(FromAnsi("Dll_Info_Config.xml"), KELVO_TEXT("Dll_Info_Config.xml"));
  EXPECT_EQ(TextLength(KELVO_TEXT("abc")), 3u);
  EXPECT_EQ(TextLength(nullptr), 0u);
}
