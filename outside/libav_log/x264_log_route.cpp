/*
 * Formats each libx264 message into a fixed buffer and passes it on as tagged log lines.
 */
#include "x264_log_route.h"

#include <cstdio>

#include "log_line_assembler.h"

namespace kelvo::outside {

namespace {

// libx264's levels: 0 error, 1 warning, 2 info, 3 debug.
LogSeverity SeverityOf(int level) {
  if (level <= 0) return LogSeverity::kError;
  if (level == 1) return LogSeverity::kWarning;
  return LogSeverity::kInformation;
}

}  // namespace

void X264LogToService(void*, int level, const char* format, va_list arguments) {
  // One assembler per thread, so pieces from encoders logging on different threads never mix and
  // no lock is needed.
  thread_local LogLineAssembler assembler;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  WriteLogLines("x264", SeverityOf(level), assembler, text);
}

}  // namespace kelvo::outside
