/*
 * Collects text in a buffer that outlives each call, cuts it at line feeds and sends every
 * finished line to the log service under a tag and severity mark. An unfinished rest waits for the
 * next piece given to the same assembler.
 */
#include "log_line_assembler.h"

#include "qv_log.h"

namespace kelvo::outside {

namespace {

const char* SeverityMark(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::kError:
      return "Error!!! ";
    case LogSeverity::kWarning:
      return "Warning!!! ";
    case LogSeverity::kInformation:
      break;
  }
  return "";
}

}  // namespace

std::vector<std::string> LogLineAssembler::Add(std::string_view piece) {
  std::vector<std::string> lines;
  const auto emit = [&lines](std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  };
  for (const char c : piece) {
    if (c == '\n') {
      // A moved-from string has an unspecified value, so it is cleared before it is filled again.
      emit(std::move(pending_));
      pending_.clear();
      continue;
    }
    pending_.push_back(c);
    // If a line feed follows right after this cut, the buffer is empty and no blank line results.
    if (pending_.size() >= kLongestLine) {
      emit(std::move(pending_));
      pending_.clear();
    }
  }
  return lines;
}

void WriteLogLines(const char* tag, LogSeverity severity, LogLineAssembler& assembler, std::string_view piece) {
  for (const std::string& line : assembler.Add(piece)) {
    QvLog_Write(KELVO_TEXT("[%s]%s%s"), tag, SeverityMark(severity), line.c_str());
  }
}

}  // namespace kelvo::outside
