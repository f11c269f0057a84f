#include <windows.h>

#include "com/module_state.h"

// Runs under the loader lock: only the two attach steps.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) kelvo::com::OnProcessAttach();
  return TRUE;
}
