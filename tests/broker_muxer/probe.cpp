/*
 * Implements the platform-neutral helpers for reading files back: choosing one stream's packets,
 * turning text fields into numbers, and keeping a scratch folder for as long as its object lives.
 */
#include "probe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <string>

namespace muxer_test {

std::vector<Fields> Probe::PacketsOf(int streamIndex) const {
  std::vector<Fields> found;
  for (const Fields& packet : packets) {
    const auto index = packet.find("stream_index");
    // Values are kept as text, so the index is compared as text; packets without the key are
    // skipped.
    if (index != packet.end() && index->second == std::to_string(streamIndex)) found.push_back(packet);
  }
  return found;
}

double Probe::Number(const Fields& fields, const std::string& key) const {
  const auto value = fields.find(key);
  // Absent, empty and "N/A" values all give -1, so a caller cannot tell them from a real -1.
  if (value == fields.end() || value->second.empty() || value->second == "N/A") return -1.0;
  return std::strtod(value->second.c_str(), nullptr);
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

// Tells this test program's folders from those of others running at once.
unsigned ProgramTag() {
  static const unsigned tag = std::random_device{}();
  return tag;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  // The tag separates programs and the counter separates folders within one, so two live
  // ScratchFolders never share a path.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kelvo-muxer-" + std::to_string(ProgramTag()) + "-" + std::to_string(counter.fetch_add(1)));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace muxer_test
