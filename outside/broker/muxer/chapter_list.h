// The chapters of a recording, one per marker: players list them and jump
// to them. A marker's title is the "label" of its JSON payload, else its
// text when it is no JSON object, else "Marker N" with N the payload's
// "marker" number or the marker's count from 1; its start is the
// marker's time; each chapter ends where the next begins, the last one at
// the end of the media.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace broker::mux {

struct Chapter {
  int64_t start = 0;  // 100-ns units
  int64_t end = 0;
  std::string title;  // UTF-8
};

class ChapterList {
 public:
  // A marker without a time (negative) is left out.
  void AddMarker(int64_t time100ns, std::span<const uint8_t> payload);
  bool Empty() const noexcept { return marks_.empty(); }
  // In time order; the last ends at end100ns, or at its start when that
  // is later.
  std::vector<Chapter> Chapters(int64_t end100ns) const;

 private:
  std::vector<Chapter> marks_;
  int64_t count_ = 0;
};

// The title of the count-th marker (from 1) with this payload.
std::string MarkerTitle(std::span<const uint8_t> payload, int64_t count);

}  // namespace broker::mux
