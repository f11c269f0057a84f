// The engine's way to the log and folder service.
#pragma once

#include "kelvo/com_types.h"
#include "qv_log.h"

namespace kelvo::adapters {

// Writes one log line; the format is UTF-16 printf syntax (KELVO_TEXT).
template <typename... Args>
void Log(const KelvoChar* format, Args... args) noexcept {
  QvLog_Write(format, args...);
}

// Fill a zeroed buffer of capacity + 1 characters.
inline void GetConfigFolder(KelvoChar* buffer, int capacity) noexcept { QvLog_GetConfigFolder(buffer, capacity); }
inline void GetPluginBaseFolder(KelvoChar* buffer, int capacity) noexcept {
  QvLog_GetPluginBaseFolder(buffer, capacity);
}

}  // namespace kelvo::adapters
