// Stored reference results, keyed by a hash of the conversion's input.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host_picture.h"

namespace kelvo::test {

uint64_t ReferenceKey(const HostPicture& input, int32_t width, int32_t height);

class ReferenceStore {
 public:
  // The store of the test program's folder, read once.
  static ReferenceStore& Shared();

  std::optional<Yuv420> Find(uint64_t key) const;
  void Put(uint64_t key, const Yuv420& picture);
  // Writes every result put so far; false when the file cannot be written.
  bool WriteTo(const std::string& path) const;

 private:
  void ReadFrom(const std::string& path);
  std::map<uint64_t, Yuv420> entries_;
};

}  // namespace kelvo::test
