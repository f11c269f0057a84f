// The log and folder service, Qv_Log. The engine links it at build time and
// imports it by ordinal on Windows (2, 9, 341) and by these names on POSIX.
#pragma once

#include "kelvo/com_types.h"

extern "C" {

// Ordinal 2: writes one line. The format is UTF-16 in printf syntax; %s takes
// a narrow string, %ls a UTF-16 one. Safe to call from any thread.
void QvLog_Write(const KelvoChar* format, ...);

// Ordinal 9: the folder that holds "Dll_Info_Config.xml", without a trailing
// separator. capacity counts characters before the terminator. A failed
// query leaves an empty, terminated string. Returns 0 on success, -1 else.
int QvLog_GetConfigFolder(KelvoChar* buffer, int capacity);

// Ordinal 341: the folder below which "Plugins/" holds the encoder plug-ins.
int QvLog_GetPluginBaseFolder(KelvoChar* buffer, int capacity);
}
