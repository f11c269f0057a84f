/*
 * Loads the engine DLL by name and finds exports through GetProcAddress, null when absent.
 */
#include <windows.h>

#include "client_loader.h"

void* LoadEngineLibrary(void) { return (void*)LoadLibraryW(L"kelvo.dll"); }

EngineExport FindEngineExport(void* library, const char* name) {
  return (EngineExport)GetProcAddress((HMODULE)library, name);
}
