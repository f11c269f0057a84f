// libavutil's and libx264's messages become log lines, one per line of
// text however it was handed out, marked with their severity, and none of
// them reaches standard error; messages above libavutil's level stay out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "libav_log_route.h"
#include "log_line_assembler.h"
#include "support/log_capture.h"
#include "x264_log_route.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kelvo::outside {
namespace {

using test::LogCapture;

TEST(LogLineAssembler, MakesWholeLinesOfPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;  // all that the pieces completed, in order
  };
  const Case cases[] = {
      {"one line", {"Qavg: 123.4\n"}, {"Qavg: 123.4"}},
      {"a line in three pieces", {"frame ", "I:1 ", "avg QP:20\n"}, {"frame I:1 avg QP:20"}},
      {"two lines in one piece", {"first\nsecond\n"}, {"first", "second"}},
      {"an unfinished line waits", {"no end yet"}, {}},
      {"blank and empty lines are left out", {"\n  \n\r\n", "real \r\n"}, {"real"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogLineAssembler assembler;
    std::vector<std::string> lines;
    for (const std::string& piece : c.pieces) {
      for (std::string& line : assembler.Add(piece)) lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, c.lines);
  }
  LogLineAssembler endless;
  const auto lines = endless.Add(std::string(LogLineAssembler::kLongestLine + 10, 'x'));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), LogLineAssembler::kLongestLine);
}

// Standard error goes to a file for the scope, so that a test can see that
// nothing was printed there.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
  }
  std::string Text() {
    std::fflush(stderr);
    std::string text;
    std::rewind(file_);
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

TEST(LibavLogRoute, LibavMessagesBecomeMarkedLogLines) {
  RouteLibavLog();
  RouteLibavLog();  // a second library of the process installs it again
  av_log_set_level(AV_LOG_INFO);
  StandardErrorCapture standardError;
  const LogCapture log;
  av_log(nullptr, AV_LOG_ERROR, "cannot open %s\n", "out.mp4");
  av_log(nullptr, AV_LOG_WARNING, "non monotonically increasing dts %d\n", 7);
  av_log(nullptr, AV_LOG_INFO, "Qavg: ");
  av_log(nullptr, AV_LOG_INFO, "%.3f\n", 123.25);
  av_log(nullptr, AV_LOG_DEBUG, "below the level\n");
  EXPECT_EQ(log.Count("[libav]Error!!! cannot open out.mp4"), 1) << log.Added();
  EXPECT_EQ(log.Count("[libav]Warning!!! non monotonically increasing dts 7"), 1) << log.Added();
  EXPECT_EQ(log.Count("[libav]Qavg: 123.250"), 1) << log.Added();
  EXPECT_EQ(log.Count("below the level"), 0);
  EXPECT_EQ(standardError.Text(), "");
}

void LogThroughX264Route(int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  X264LogToService(nullptr, level, format, arguments);
  va_end(arguments);
}

TEST(X264LogRoute, EachLevelGetsItsMark) {
  const LogCapture log;
  LogThroughX264Route(0, "malloc of size %d failed\n", 42);
  LogThroughX264Route(1, "VBV maxrate unspecified\n");
  LogThroughX264Route(2, "profile %s, level %s\n", "High", "3.1");
  EXPECT_EQ(log.Count("[x264]Error!!! malloc of size 42 failed"), 1) << log.Added();
  EXPECT_EQ(log.Count("[x264]Warning!!! VBV maxrate unspecified"), 1) << log.Added();
  EXPECT_EQ(log.Count("[x264]profile High, level 3.1"), 1) << log.Added();
}

}  // namespace
}  // namespace kelvo::outside
