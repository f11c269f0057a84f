// Pieces of text as whole log lines: libavutil and libx264 may hand out one
// line in several calls, and the log service wants one message per line,
// marked with its severity as the log's readers expect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::outside {

class LogLineAssembler {
 public:
  // A line that never ends is let out at this length.
  static constexpr size_t kLongestLine = 2048;

  // The lines that this piece completes, without their line breaks and
  // trailing blanks; empty lines are left out.
  std::vector<std::string> Add(std::string_view piece);

 private:
  std::string pending_;
};

enum class LogSeverity { kError, kWarning, kInformation };

// Writes each line that the piece completes as "[tag]" + the severity's
// mark ("Error!!! ", "Warning!!! " or none) + the line.
void WriteLogLines(const char* tag, LogSeverity severity, LogLineAssembler& assembler, std::string_view piece);

}  // namespace kelvo::outside
