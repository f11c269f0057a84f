// One line of the log file: time stamp, thread id, message, newline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvlog {

// Local wall time, to the millisecond.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// "2026-12-22 15:38:53.123 [4242] message\n". A message keeps to its one
// line: a trailing line break is dropped and each inner one (CR LF, LF or
// CR) becomes a space, so readers can split the file at newlines.
std::string BuildLine(const LocalTime& time, uint32_t threadId, std::string_view message);

}  // namespace qvlog
