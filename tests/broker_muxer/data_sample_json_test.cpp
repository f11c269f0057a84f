// The text parts of the data sidecar on their own: base64 as RFC 4648
// gives it, which payloads count as printable text, JSON string escaping,
// and the kind names of FOURCCs.
#include "data_sample_json.h"

#include <gtest/gtest.h>

#include "base64.h"
#include "json_text.h"
#include "kelvo/identifiers.h"

namespace muxer_test {
namespace {

// Only views the text, which must outlive the span; zero bytes inside it count, as the length
// comes from the string_view.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Base64, MatchesTheStandardVectors) {
  const std::pair<std::string_view, std::string> vectors[] = {{"", ""},
                                                              {"f", "Zg=="},
                                                              {"fo", "Zm8="},
                                                              {"foo", "Zm9v"},
                                                              {"foob", "Zm9vYg=="},
                                                              {"fooba", "Zm9vYmE="},
                                                              {"foobar", "Zm9vYmFy"}};
  for (const auto& [input, encoded] : vectors) EXPECT_EQ(broker::mux::Base64Encode(Bytes(input)), encoded) << input;
  // In groups of six bits these bytes are 62, 63, 62, 63, the values whose characters + and /
  // differ in the URL-safe alphabet.
  const uint8_t high[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(broker::mux::Base64Encode(high), "+/+/");
}

// A case with printable false leaves text empty, and the test compares text only when the payload
// was accepted.
struct TextCase {
  const char* name;
  std::string_view payload;
  bool printable;
  std::string_view text;
};

// gtest finds this by argument-dependent lookup and shows the case's name in place of the struct's
// bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class PrintableTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PrintableTextTest, OnlyCleanUtf8CountsAsText) {
  const auto text = broker::mux::PrintableText(Bytes(GetParam().payload));
  ASSERT_EQ(text.has_value(), GetParam().printable);
  if (text) {
    EXPECT_EQ(*text, GetParam().text);
  }
}

using namespace std::string_view_literals;

// The sv suffix keeps the zeros in a literal: "abc\0\0" arrives with five bytes, where a
// conversion from a char pointer would stop after three. Among the refused, C3 28 lacks its
// continuation byte, C0 AF is a slash in two bytes instead of one, ED A0 80 is U+D800, and E2 9C
// ends one byte early.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PrintableTextTest,
    testing::Values(TextCase{"Ascii", "key A pressed"sv, true, "key A pressed"sv},
                    TextCase{"TabsAndLineBreaks", "a\tb\r\nc"sv, true, "a\tb\r\nc"sv},
                    TextCase{"TrailingNulsAreNotText", "abc\0\0"sv, true, "abc"sv},
                    TextCase{"TwoByteAndFourByteUtf8", "\xC3\xA9\xF0\x9F\x98\x80"sv, true,
                             "\xC3\xA9\xF0\x9F\x98\x80"sv},
                    TextCase{"ControlCharacter", "a\x01"sv, false, ""sv}, TextCase{"InnerNul", "a\0b"sv, false, ""sv},
                    TextCase{"Delete", "a\x7F"sv, false, ""sv}, TextCase{"BrokenSequence", "\xC3\x28"sv, false, ""sv},
                    TextCase{"Overlong", "\xC0\xAF"sv, false, ""sv},
                    TextCase{"Surrogate", "\xED\xA0\x80"sv, false, ""sv},
                    TextCase{"CutSequence", "ab\xE2\x9C"sv, false, ""sv}, TextCase{"Empty", ""sv, false, ""sv},
                    TextCase{"OnlyNuls", "\0\0"sv, false, ""sv}),
    [](const testing::TestParamInfo<TextCase>& test) { return std::string(test.param.name); });

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  const std::pair<std::string_view, std::string> cases[] = {{"plain", "\"plain\""},
                                                            {"say \"hi\"", "\"say \\\"hi\\\"\""},
                                                            {"a\\b", "\"a\\\\b\""},
                                                            {"line\nnext\ttab\r", "\"line\\nnext\\ttab\\r\""},
                                                            {"\x01\x1F\b\f", "\"\\u0001\\u001f\\b\\f\""},
                                                            {"\x7F", "\"\x7F\""},            // DEL needs no escape
                                                            {"a\xFF", "\"a\xEF\xBF\xBD\""},  // not UTF-8: U+FFFD
                                                            {"\xC3\xA9", "\"\xC3\xA9\""}};
  for (const auto& [text, literal] : cases) {
    std::string out;
    broker::mux::AppendJsonString(out, text);
    EXPECT_EQ(out, literal);
  }
}

TEST(FourccKind, NamesTheKindOrSaysData) {
  EXPECT_EQ(broker::mux::FourccKind(kelvo::fourcc::kMouse), "mice");
  EXPECT_EQ(broker::mux::FourccKind(kelvo::fourcc::kKeyboard), "keyb");
  EXPECT_EQ(broker::mux::FourccKind(kelvo::fourcc::kMarker), "mark");
  // Zero means no code and gives the general kind, while a code of unprintable bytes is shown as
  // eight hex digits.
  EXPECT_EQ(broker::mux::FourccKind(0), "data");
  EXPECT_EQ(broker::mux::FourccKind(0x01020304u), "0x01020304");
}

TEST(DataKind, TheSettingsCodeElseAKeystrokeOrMarkerStreamIdElseData) {
  using broker::mux::DataStreamLabel;
  // Stream ids are signed and FOURCCs unsigned, hence the casts.
  const auto keyb = static_cast<int32_t>(kelvo::fourcc::kKeyboard);
  const auto mark = static_cast<int32_t>(kelvo::fourcc::kMarker);
  const std::pair<DataStreamLabel, const char*> cases[] = {
      {{0, kelvo::fourcc::kMouse, 0}, "mice"},
      {{1, kelvo::fourcc::kMouse, mark}, "mice"},  // the settings win
      {{2, 0, keyb}, "keyb"},
      {{3, 0, mark}, "mark"},
      {{4, 0, 0}, "data"},
      {{5, 0, 22}, "data"},
      {{6, 0, static_cast<int32_t>(kelvo::fourcc::kMouse)}, "data"},  // only keystroke and marker ids name a kind
  };
  for (const auto& [label, kind] : cases) {
    // The index only tells the cases apart in a failure message; it has no say in the kind.
    EXPECT_EQ(broker::mux::DataKind(label), kind) << label.index;
    // The line written to the sidecar must carry the same kind as DataKind gives, and an all-zero
    // sample is enough since the kind comes from the label.
    kelvo::SampleRecord sample{};
    EXPECT_NE(broker::mux::DataSampleLine(label, sample).find(std::string("\"kind\":\"") + kind + "\""),
              std::string::npos)
        << label.index;
  }
}

}  // namespace
}  // namespace muxer_test
