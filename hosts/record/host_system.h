// What the recorder asks of the operating system beyond the engine: facts
// about files at UTF-8 paths, whether a stream is a terminal, the
// environment the engine's libraries read, the file size limit and whether
// the process's memory may go into huge pages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace kelvo::record {

bool FileExists(const std::string& path);
bool IsReadableFile(const std::string& path);
// The size in bytes, 0 when there is no such file.
int64_t FileBytes(const std::string& path);
// Removes the file (a link itself, never what it names); false when nothing was removed.
bool RemoveFile(const std::string& path);
bool IsTerminal(std::FILE* stream);
// The calendar time in the local time zone, from any thread.
std::tm LocalTime(std::time_t time);
void SetEnvironment(const std::string& name, const std::string& value);
// A file size limit (ulimit -f) is a write failure to report, not a reason
// for the process to die with a half-written file. Nothing where there is none.
void TreatFileSizeLimitAsWriteFailure();
// The encoder library asks for transparent huge pages for its frame
// buffers. The first touch of a huge page clears 2 MB at once, and on a
// virtual machine that hands free memory back to its host each one is a
// run of the host's own faults: at 3840x2160 that was 3 s of start-up and
// a fifth of a recording's CPU, for no gain once the buffers are warm.
// Before anything is loaded; nothing where pages are never made huge.
void KeepMemoryInSmallPages();

}  // namespace kelvo::record
