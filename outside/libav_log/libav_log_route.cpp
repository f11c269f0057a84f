#include "libav_log_route.h"

#include <cstdarg>
#include <mutex>

#include "library_pin.h"
#include "log_line_assembler.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kelvo::outside {

namespace {

LogSeverity SeverityOf(int level) {
  if (level <= AV_LOG_ERROR) return LogSeverity::kError;
  if (level <= AV_LOG_WARNING) return LogSeverity::kWarning;
  return LogSeverity::kInformation;
}

// Called on whichever thread logs; a line begun on a thread ends on it.
void OnLibavMessage(void* context, int level, const char* format, va_list arguments) {
  if (level > av_log_get_level()) return;
  thread_local LogLineAssembler assembler;
  thread_local int printPrefix = 1;
  char text[1024];
  // The "[mp4 @ 0x...] " prefix of the default callback, at the start of each line.
  av_log_format_line2(context, level, format, arguments, text, sizeof text, &printPrefix);
  WriteLogLines("libav", SeverityOf(level), assembler, text);
}

}  // namespace

void RouteLibavLog() noexcept {
  static std::once_flag routed;
  std::call_once(routed, [] {
    PinLibraryOf(reinterpret_cast<const void*>(&OnLibavMessage));
    av_log_set_callback(&OnLibavMessage);
  });
}

}  // namespace kelvo::outside
