// A file of boxes opened for reading and writing in place, with
// positioned reads and writes and a flush to the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace broker::mux::mp4 {

class BoxFile {
 public:
  // False when the file cannot be opened for reading and writing.
  bool Open(const std::string& path);
  uint64_t Size() const noexcept { return size_; }
  bool ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>& bytes);
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t count);
  // Written bytes reach the disk before the call returns.
  bool Sync();
  // Cuts the file back to size bytes.
  bool Truncate(uint64_t size);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  uint64_t size_ = 0;
};

}  // namespace broker::mux::mp4
