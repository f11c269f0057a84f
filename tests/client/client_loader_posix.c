/*
 * Opens the engine library from the current directory, resolving its symbols at once and keeping
 * them local, and returns exports as function pointers, null when absent.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "client_loader.h"

void* LoadEngineLibrary(void) {
  void* library = dlopen("./libkelvo.so", RTLD_NOW | RTLD_LOCAL);
  if (!library) fprintf(stderr, "dlopen: %s\n", dlerror());
  return library;
}

EngineExport FindEngineExport(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  EngineExport function;
  memcpy(&function, &symbol, sizeof function); /* data to function pointer, as POSIX allows */
  return function;
}
