// The three exports of Qv_Log (ordinals 2, 9 and 341 on Windows).
#include "qv_log.h"

#include <cstdarg>
#include <string>
#include <string_view>

#include "folder_query.h"
#include "log_format.h"
#include "log_sink.h"

extern "C" void QvLog_Write(const KelvoChar* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message;
  bool lost = false;
  try {
    message = qvlog::FormatUtf8(format, args);
  } catch (...) {
    lost = true;  // out of memory; the line still tells that something was logged
  }
  va_end(args);
  qvlog::WriteMessage(lost ? std::string_view("(log message lost: out of memory)") : std::string_view(message));
}

extern "C" int QvLog_GetConfigFolder(KelvoChar* buffer, int capacity) {
  return qvlog::QueryFolder("KELVO_CONFIG_DIR", buffer, capacity);
}

extern "C" int QvLog_GetPluginBaseFolder(KelvoChar* buffer, int capacity) {
  return qvlog::QueryFolder("KELVO_PLUGIN_BASE_DIR", buffer, capacity);
}
