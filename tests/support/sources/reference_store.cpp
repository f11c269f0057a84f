/*
 * Keeps converted pictures in a map under a 64-bit hash of everything that determines the
 * conversion, and moves that map to and from one binary file. The shared store loads its file at
 * first use and serves lookups; a separate store can collect results through Put and write them
 * out. Reader and writer must agree on the layout, and both runs must compute keys the same way.
 */
#include "reference_store.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "reference_conversion.h"

namespace kelvo::test {

namespace {

constexpr char kMagic[4] = {'K', 'R', 'E', 'F'};

// FNV-1a, 64 bits.
struct Hash {
  // Both constants shape every key, so changing either makes the entries of existing files
  // unfindable.
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      value ^= bytes[i];
      value *= 1099511628211ull;
    }
  }
  void Add(int32_t number) { Add(&number, sizeof number); }
};

void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// Samples in one chroma plane, each side rounded up: 5x3 gives 3 * 2 = 6.
size_t ChromaSize(const Yuv420& p) {
  return static_cast<size_t>((p.width + 1) / 2) * static_cast<size_t>((p.height + 1) / 2);
}

}  // namespace

uint64_t ReferenceKey(const HostPicture& input, int32_t width, int32_t height) {
  Hash hash;
  hash.Add(input.pixelFormat);
  hash.Add(input.width);
  hash.Add(input.height);
  hash.Add(width);
  hash.Add(height);
  // Formats and sizes are hashed ahead of the samples, so equal bytes in another shape or for
  // another target size give another key.
  for (const auto& plane : input.planes) hash.Add(plane.data(), plane.size());
  return hash.value;
}

ReferenceStore& ReferenceStore::Shared() {
  // Never deleted, so the store stays usable while other static objects are destroyed at exit.
  static ReferenceStore* store = [] {
    auto* made = new ReferenceStore();
    made->ReadFrom(kReferenceStoreFile);
    return made;
  }();
  return *store;
}

std::optional<Yuv420> ReferenceStore::Find(uint64_t key) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void ReferenceStore::Put(uint64_t key, const Yuv420& picture) { entries_[key] = picture; }

// Layout: magic, then per entry the key, width and height (little-endian)
// and the Y, U and V samples.
void ReferenceStore::ReadFrom(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A missing file reads as zero bytes and ends here, leaving the store empty.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return;
  size_t at = sizeof kMagic;
  // Each entry has a 16-byte head; a 5x3 picture adds 15 + 2 * 6 = 27 bytes, 43 in all.
  while (at + 16 <= bytes.size()) {
    uint64_t key;
    Yuv420 picture;
    std::memcpy(&key, &bytes[at], 8);
    std::memcpy(&picture.width, &bytes[at + 8], 4);
    std::memcpy(&picture.height, &bytes[at + 12], 4);
    at += 16;
    const size_t luma = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    const size_t chroma = ChromaSize(picture);
    // A bad size or a truncated entry ends reading, but the entries before it remain.
    if (picture.width <= 0 || picture.height <= 0 || at + luma + 2 * chroma > bytes.size()) return;
    picture.y.assign(&bytes[at], &bytes[at] + luma);
    picture.u.assign(&bytes[at + luma], &bytes[at + luma] + chroma);
    picture.v.assign(&bytes[at + luma + chroma], &bytes[at + luma + chroma] + chroma);
    at += luma + 2 * chroma;
    entries_[key] = std::move(picture);
  }
}

bool ReferenceStore::WriteTo(const std::string& path) const {
  std::vector<uint8_t> out;
  Append(out, kMagic, sizeof kMagic);
  // The map iterates in key order, so the same results give the same file whatever order they were
  // put in.
  for (const auto& [key, picture] : entries_) {
    Append(out, &key, 8);
    Append(out, &picture.width, 4);
    Append(out, &picture.height, 4);
    // Plane sizes are not stored; the reader derives them from width and height, so the planes
    // must match exactly.
    Append(out, picture.y.data(), picture.y.size());
    Append(out, picture.u.data(), picture.u.size());
    Append(out, picture.v.data(), picture.v.size());
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace kelvo::test
