// The status line: on a terminal it is redrawn in place and cleared at the
// end; elsewhere it is a plain line at the given interval; quiet prints nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "status_line.h"

namespace kelvo::record {
namespace {

std::string Render(bool terminal, bool quiet) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    StatusLine status(out, terminal, quiet, 1.0);
    for (int tenth = 0; tenth <= 25; ++tenth) {
      status.Update({tenth / 10.0, tenth / 10.0, false, tenth * 3, 0, 0.0, tenth * 100000});
    }
    status.Finish();
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(StatusLine, PlainLinesAtTheInterval) {
  const std::string text = Render(false, false);
  EXPECT_EQ(Count(text, "\n"), 2u);  // at 1 and 2 s
  EXPECT_EQ(Count(text, "\r"), 0u);
  EXPECT_NE(text.find("frames     60"), std::string::npos);
}

TEST(StatusLine, RedrawnInPlaceOnATerminal) {
  const std::string text = Render(true, false);
  EXPECT_EQ(Count(text, "\n"), 0u);
  EXPECT_GE(Count(text, "\r\033[K"), 10u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "cleared at the end";
}

TEST(StatusLine, QuietPrintsNothing) { EXPECT_EQ(Render(true, true), ""); }

TEST(StatusLine, FiguresReadAsAPersonExpects) {
  const std::string text = FormatStatus({12.34, 10.0, true, 300, 2, 4.5, 2 * 1048576});
  EXPECT_NE(text.find("paused"), std::string::npos);
  EXPECT_NE(text.find("frames    300"), std::string::npos);
  EXPECT_NE(text.find("late 2 (max 4.5 ms)"), std::string::npos);
  EXPECT_NE(text.find("1.68 Mbit/s"), std::string::npos);
  EXPECT_NE(text.find("2.0 MiB"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::record
