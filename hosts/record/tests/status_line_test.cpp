// The status line: on a terminal it is redrawn in place and cleared at the
// end; elsewhere it is a plain line at the given interval; quiet prints nothing.
#include "status_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kelvo::record {
namespace {

// Plays 26 updates, from 0.0 to 2.5 s in tenths, through a StatusLine with a one-second interval
// and returns all it printed. Frames grow by 3 per tenth, which makes 30 a second.
std::string Render(bool terminal, bool quiet) {
  char* buffer = nullptr;
  size_t size = 0;
  // The stream writes to memory that it allocates itself. buffer and size are dependable only
  // after a flush or close, so the string is built after fclose, and the memory is then the
  // caller's to free.
  std::FILE* out = open_memstream(&buffer, &size);
  {
    // The inner block ends the status line's life while the stream is still open.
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

// The search resumes one character after each hit, so overlapping occurrences would count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(StatusLine, PlainLinesAtTheInterval) {
  const std::string text = Render(false, false);
  EXPECT_EQ(Count(text, "\n"), 2u);  // at 1 and 2 s
  EXPECT_EQ(Count(text, "\r"), 0u);
  // The line printed at 2 s belongs to tenth 20, and 20 * 3 gives 60 frames.
  EXPECT_NE(text.find("frames 60"), std::string::npos);
}

TEST(StatusLine, RedrawnInPlaceOnATerminal) {
  const std::string text = Render(true, false);
  EXPECT_EQ(Count(text, "\n"), 0u);
  // A loose lower bound: the 26 updates need not each cause a redraw.
  EXPECT_GE(Count(text, "\r\033[K"), 10u);
  // The sequence is four characters long: carriage return, escape, "[" and "K".
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "cleared at the end";
}

TEST(StatusLine, QuietPrintsNothing) { EXPECT_EQ(Render(true, true), ""); }

// The first two figures are the total and the recorded seconds. They differ only after a pause,
// and only then does the total follow in brackets: 75.0 and 60.5 read as 1:00.5 (1:15.0). From an
// hour on the tenths go: 3723 s is 3600 + 2 * 60 + 3, shown as 1:02:03. The two spaces after a
// time prove that nothing else is attached to it.
TEST(StatusLine, FiguresReadAsAPersonExpects) {
  const struct {
    const char* name;
    StatusFigures figures;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  } cases[] = {
      {"running",
       {12.34, 12.34, false, 370, 0, 0.0, 3 * 1048576},
       {"recording 0:12.3  ", "frames 370", "late 0 (max 0.0 ms)", "3.0 MiB"},
       {"paused", " (0:"}},
      {"paused after a pause",
       {75.0, 60.5, true, 300, 2, 4.5, 2 * 1048576},
       {"paused    1:00.5 (1:15.0)", "frames 300", "late 2 (max 4.5 ms)", "2.0 MiB"},
       {"recording"}},
      {"beyond an hour", {3723.0, 3723.0, false, 111690, 0, 0.0, 0}, {"recording 1:02:03  "}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = FormatStatus(c.figures);
    for (const std::string& part : c.shown) EXPECT_NE(text.find(part), std::string::npos) << text;
    for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << text;
  }
}

TEST(StatusLine, FitsEightyColumnsWhateverTheFigures) {
  const StatusFigures cases[] = {
      {12.3, 12.3, false, 370, 0, 0.0, 1048576},
      {99999.0, 3.0, true, 9999999, 999999, 99999.9, int64_t{999999} * 1048576},
      {36000.0, 35000.0, false, 1080000, 12, 250.0, int64_t{40000} * 1048576},
  };
  for (const StatusFigures& figures : cases) {
    const std::string text = FormatStatus(figures);
    // One column less than 80, so that the cursor never wraps to a second row, which a redraw in
    // place could not clear.
    EXPECT_LE(text.size(), 79u) << text;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind(figures.paused ? "paused" : "recording", 0), 0u) << "the state comes first: " << text;
  }
}

}  // namespace
}  // namespace kelvo::record
