// UTF-16 text converts to UTF-8 and back without loss, drops what cannot be
// represented, and the ANSI conversion keeps ASCII intact on every platform;
// the UTF-8 decoder beneath them takes shortest-form scalar values only, and
// the encoder writes each scalar value in the shortest form the decoder reads back.
#include <gtest/gtest.h>

#include <string_view>

#include "common/text.h"
#include "common/utf8_sequence.h"

using namespace kelvo::common;

TEST(Text, Utf8RoundTripsEveryPlane) {
  const KString samples[] = {
      KELVO_TEXT(""),
      KELVO_TEXT("plain ascii"),
      KString{0x00E9, 0x00FC},        // Latin-1 letters
      KString{0x20AC, 0x4E2D},        // euro sign, CJK
      KString{0xD83C, 0xDFA5, u'x'},  // U+1F3A5 as a surrogate pair
  };
  for (const KString& sample : samples) EXPECT_EQ(FromUtf8(ToUtf8(sample)), sample);
  EXPECT_EQ(ToUtf8(KString{0x20AC}), "\xE2\x82\xAC");
  EXPECT_EQ(ToUtf8(KString{0xD83C, 0xDFA5}), "\xF0\x9F\x8E\xA5");
}

TEST(Text, MalformedInputIsDroppedNotPassedOn) {
  EXPECT_EQ(ToUtf8(KString{u'a', 0xD800, u'b'}), "ab");  // lone high surrogate
  EXPECT_EQ(ToUtf8(KString{0xDC00, u'c'}), "c");         // lone low surrogate
  EXPECT_EQ(FromUtf8("a\xFF"
                     "b"),
            KELVO_TEXT("ab"));                        // not a lead byte
  EXPECT_EQ(FromUtf8("a\xE2\x82"), KELVO_TEXT("a"));  // cut sequence
  EXPECT_EQ(FromUtf8("\xC0\xAF"), KELVO_TEXT(""));    // overlong form
}

TEST(Text, Utf8DecoderTakesShortestFormScalarValuesOnly) {
  struct Case {
    std::string_view bytes;
    char32_t code;  // when length > 0
    size_t length;  // 0: rejected
  };
  const Case cases[] = {
      {"/", U'/', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x8E\xA5", 0x1F3A5, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},  // the last scalar value
      {"\xC0\xAF", 0, 0},                 // '/' as two bytes
      {"\xC1\xBF", 0, 0},                 // overlong two-byte form
      {"\xE0\x80\xAF", 0, 0},             // '/' as three bytes
      {"\xE0\x9F\xBF", 0, 0},             // overlong three-byte form of U+07FF
      {"\xF0\x80\x80\xAF", 0, 0},         // '/' as four bytes
      {"\xF0\x8F\xBF\xBF", 0, 0},         // overlong four-byte form of U+FFFF
      {"\xED\xA0\x80", 0, 0},             // surrogate U+D800
      {"\xED\xBF\xBF", 0, 0},             // surrogate U+DFFF
      {"\xF4\x90\x80\x80", 0, 0},         // above U+10FFFF
      {"\x80", 0, 0},                     // stray continuation byte
      {"\xF8\x88\x80\x80\x80", 0, 0},     // five-byte lead
      {"\xE2\x82", 0, 0},                 // cut sequence
      {"\xE2\x28\xA1", 0, 0},             // missing continuation byte
  };
  for (const Case& c : cases) {
    const Utf8Sequence sequence = DecodeUtf8At(c.bytes, 0);
    EXPECT_EQ(sequence.length, c.length) << ::testing::PrintToString(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(static_cast<uint32_t>(sequence.code), static_cast<uint32_t>(c.code));
    }
  }
  // Decoding starts where it is told to, and a sequence must end inside the text.
  EXPECT_EQ(DecodeUtf8At("a\xC3\xA9", 1).length, 2u);
  EXPECT_EQ(DecodeUtf8At(std::string_view("a\xC3\xA9", 2), 1).length, 0u);
}

TEST(Text, Utf8EncoderWritesTheShortestFormAtEachLengthsBounds) {
  const struct {
    char32_t code;
    std::string_view bytes;
  } cases[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.code));
    std::string out = "a";
    AppendUtf8(out, c.code);
    EXPECT_EQ(out.substr(1), c.bytes);
    const Utf8Sequence sequence = DecodeUtf8At(out, 1);
    EXPECT_EQ(sequence.length, c.bytes.size());
    EXPECT_EQ(static_cast<uint32_t>(sequence.code), static_cast<uint32_t>(c.code));
  }
}

TEST(Text, AnsiKeepsAsciiAndLengthCountsUnits) {
  EXPECT_EQ(ToAnsi(KELVO_TEXT("C:/Plugins/C264.dll")), "C:/Plugins/C264.dll");
  EXPECT_EQ(FromAnsi("Dll_Info_Config.xml"), KELVO_TEXT("Dll_Info_Config.xml"));
  EXPECT_EQ(TextLength(KELVO_TEXT("abc")), 3u);
  EXPECT_EQ(TextLength(nullptr), 0u);
}
