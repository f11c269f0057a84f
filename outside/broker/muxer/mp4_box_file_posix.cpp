/*
 * The POSIX side of the box file: seeking with off_t positions, and fsync and ftruncate on the
 * stream's descriptor.
 */
#include <sys/types.h>
#include <unistd.h>

#include <limits>

#include "mp4_box_file_platform.h"

namespace broker::mux::mp4::box_file_platform {

namespace {

// The range of off_t depends on the platform; a larger value would turn negative or be cut in the
// cast.
bool FitsOffset(uint64_t value) { return value <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()); }

}  // namespace

bool SeekTo(std::FILE* file, uint64_t offset) {
  return FitsOffset(offset) && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool SeekToEnd(std::FILE* file, uint64_t& end) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t position = ftello(file);
  // ftello reports failure as -1, and end is then left untouched.
  if (position < 0) return false;
  end = static_cast<uint64_t>(position);
  return true;
}

bool SyncToDisk(std::FILE* file) { return fsync(fileno(file)) == 0; }

bool CutTo(std::FILE* file, uint64_t size) {
  return FitsOffset(size) && ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

}  // namespace broker::mux::mp4::box_file_platform
