#include <sys/types.h>
#include <unistd.h>

#include <limits>

#include "file_names.h"
#include "mp4_box_file.h"

namespace broker::mux::mp4 {

namespace {

bool SeekTo(std::FILE* file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

bool BoxFile::Open(const std::string& path) {
  file_.reset(OpenFileNamed(path, "r+b"));
  if (!file_ || fseeko(file_.get(), 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file_.get());
  if (end < 0) return false;
  size_ = static_cast<uint64_t>(end);
  return true;
}

bool BoxFile::ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>& bytes) {
  bytes.resize(count);
  if (!file_ || offset > size_ || count > size_ - offset || !SeekTo(file_.get(), offset)) return false;
  return std::fread(bytes.data(), 1, count, file_.get()) == count;
}

bool BoxFile::WriteAt(uint64_t offset, const uint8_t* data, size_t count) {
  if (!file_ || !SeekTo(file_.get(), offset)) return false;
  if (std::fwrite(data, 1, count, file_.get()) != count) return false;
  if (offset + count > size_) size_ = offset + count;
  return true;
}

bool BoxFile::Sync() { return file_ && std::fflush(file_.get()) == 0 && fsync(fileno(file_.get())) == 0; }

bool BoxFile::Truncate(uint64_t size) {
  if (!file_ || std::fflush(file_.get()) != 0 || size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  if (ftruncate(fileno(file_.get()), static_cast<off_t>(size)) != 0) return false;
  size_ = size;
  return true;
}

}  // namespace broker::mux::mp4
