// Run-time loading of libraries. A library that the system names
// "Name.dll" is the file "libName.so" on POSIX ("Name.so" when Name already
// starts with "lib"); these functions apply that mapping themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "kelvo/com_types.h"

namespace kelvo::common {

using LibraryHandle = void*;

// Loads a library by bare name from the directory of the module that holds
// this code (the engine library) and, on POSIX only, then through the
// dynamic linker's default search. Never from the current directory.
LibraryHandle LoadLibraryByName(const KelvoChar* name) noexcept;
// Loads a library by path in the ANSI code page.
LibraryHandle LoadLibraryByPath(const char* path) noexcept;
void UnloadLibrary(LibraryHandle library) noexcept;
void* FindExport(LibraryHandle library, const char* name) noexcept;
// Windows only: an export by ordinal; null on POSIX, where libraries export
// names only.
void* FindOrdinal(LibraryHandle library, uint16_t ordinal) noexcept;

// "Name.dll" -> "libName.so"; names without a ".dll" ending are kept.
std::string PosixLibraryFileName(std::string_view name);
// The file name the platform uses for a library that the system names.
std::string PlatformLibraryFileName(std::string_view name);

// Directory (no trailing separator) of the module that contains the
// address: the engine library for code of the engine.
KString ModuleDirectoryOf(const void* address);

// Whether the platform's libraries export functions by ordinal as well as by name.
bool LibrariesExportOrdinals() noexcept;

}  // namespace kelvo::common
