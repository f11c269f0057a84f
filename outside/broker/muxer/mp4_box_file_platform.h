// What a box file needs of the operating system: 64-bit positions, a
// flush to the disk and a cut, on a C stream.
#pragma once

#include <cstdint>
#include <cstdio>

namespace broker::mux::mp4::box_file_platform {

bool SeekTo(std::FILE* file, uint64_t offset);
// Moves to the end; false when its position cannot be told.
bool SeekToEnd(std::FILE* file, uint64_t& end);
// The stream's buffer has been flushed; its bytes reach the disk.
bool SyncToDisk(std::FILE* file);
// The stream's buffer has been flushed.
bool CutTo(std::FILE* file, uint64_t size);

}  // namespace broker::mux::mp4::box_file_platform
