/* Loading the engine library the way a host program of this platform does. */
#ifndef KELVO_CLIENT_LOADER_H
#define KELVO_CLIENT_LOADER_H

void* LoadEngineLibrary(void);
typedef void (*EngineExport)(void);
EngineExport FindEngineExport(void* library, const char* name);

#endif
