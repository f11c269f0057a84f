// The libraries of this program's own folder (the engine, the component
// library, the log service), loaded by their system names ("kelvo.dll",
// "ObjBroker.dll") as the platform spells them, and kept for the rest of
// the process: engine threads may outlive a careless host.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::record {

// The directory that holds this program.
std::string ProgramDirectory();
// "Name.dll" as this platform's file name: itself on Windows, libName.so
// (or Name.so when Name begins with "lib") on POSIX.
std::string RuntimeLibraryFile(std::string_view systemName);
// Null with a reason when the library cannot be loaded.
void* LoadBesideProgram(std::string_view systemName, std::string* error);
// An export by name, or by its ordinal where the library exports it only
// so (the log service on Windows); null when absent.
void* FindExport(void* library, const char* name, int ordinal = 0);

}  // namespace kelvo::record
