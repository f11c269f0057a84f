// Proves that a log line is time stamp with milliseconds, thread id and the
// message on exactly one line that ends in a newline.
#include <gtest/gtest.h>

#include <string>

#include "log_line.h"

namespace {

// Time and thread id are inputs like the message, so the expected line can be written out in full
// without a clock.
struct LineCase {
  const char* name;
  qvlog::LocalTime time;
  uint32_t threadId;
  const char* message;
  const char* expected;
};

// Lets gtest print the case name in place of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

constexpr qvlog::LocalTime kWinter{2026, 12, 22, 15, 38, 53, 123};
// Every field after the year has a single digit, so a missing zero shows: 7 milliseconds must come
// out as "007".
constexpr qvlog::LocalTime kEarly{2027, 1, 2, 3, 4, 5, 7};

// Line breaks at the end are dropped, several of them too, while those inside become spaces, with
// "\r\n" counting as one break. So "a\rb\n\n" gives "a b" and one newline. An empty message keeps
// the space after the bracket.
const LineCase kLineCases[] = {
    {"plain", kWinter, 4242, "hello", "2026-12-22 15:38:53.123 [4242] hello\n"},
    {"fields_zero_padded", kEarly, 1, "x", "2027-01-02 03:04:05.007 [1] x\n"},
    {"largest_thread_id", kEarly, 4294967295u, "x", "2027-01-02 03:04:05.007 [4294967295] x\n"},
    {"trailing_lf_dropped", kWinter, 9, "done\n", "2026-12-22 15:38:53.123 [9] done\n"},
    {"trailing_crlf_dropped", kWinter, 9, "done\r\n", "2026-12-22 15:38:53.123 [9] done\n"},
    {"inner_lf_is_space", kWinter, 9, "a\nb", "2026-12-22 15:38:53.123 [9] a b\n"},
    {"inner_crlf_is_one_space", kWinter, 9, "a\r\nb", "2026-12-22 15:38:53.123 [9] a b\n"},
    {"inner_cr_is_space", kWinter, 9, "a\rb\n\n", "2026-12-22 15:38:53.123 [9] a b\n"},
    {"utf8_kept", kWinter, 9, "gr\xC3\xBC\xC3\x9F", "2026-12-22 15:38:53.123 [9] gr\xC3\xBC\xC3\x9F\n"},
    {"empty", kWinter, 9, "", "2026-12-22 15:38:53.123 [9] \n"},
};

class QvLogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(QvLogLineTest, IsOneTerminatedLine) {
  const LineCase& c = GetParam();
  // Compares the whole line, so the separators and the single final newline are covered as well.
  EXPECT_EQ(qvlog::BuildLine(c.time, c.threadId, c.message), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, QvLogLineTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& entry) { return std::string(entry.param.name); });

}  // namespace
