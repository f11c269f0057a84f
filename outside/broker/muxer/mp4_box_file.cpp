/*
 * Positioned reads and writes on one C stream, with the file's size tracked in size_. Every access
 * seeks first, which C also requires between reading and writing on an update stream.
 */
#include "mp4_box_file.h"

#include "file_names.h"
#include "mp4_box_file_platform.h"

namespace broker::mux::mp4 {

namespace os = box_file_platform;

bool BoxFile::Open(const std::string& path) {
  file_.reset(OpenFileNamed(path, "r+b"));
  return file_ && os::SeekToEnd(file_.get(), size_);
}

bool BoxFile::ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>& bytes) {
  bytes.resize(count);
  // offset is checked first, so the subtraction cannot wrap.
  if (!file_ || offset > size_ || count > size_ - offset || !os::SeekTo(file_.get(), offset)) return false;
  return std::fread(bytes.data(), 1, count, file_.get()) == count;
}

bool BoxFile::WriteAt(uint64_t offset, const uint8_t* data, size_t count) {
  if (!file_ || !os::SeekTo(file_.get(), offset)) return false;
  if (std::fwrite(data, 1, count, file_.get()) != count) return false;
  // Overwriting inside the file leaves the size alone; only writing past the end raises it.
  if (offset + count > size_) size_ = offset + count;
  return true;
}

bool BoxFile::Sync() { return file_ && std::fflush(file_.get()) == 0 && os::SyncToDisk(file_.get()); }

bool BoxFile::Truncate(uint64_t size) {
  // The cut works below the stream, so buffered bytes must be written out first.
  if (!file_ || std::fflush(file_.get()) != 0 || !os::CutTo(file_.get(), size)) return false;
  size_ = size;
  return true;
}

}  // namespace broker::mux::mp4
