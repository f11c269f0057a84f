#include "axis_taps.h"

#include <algorithm>
#include <cmath>

namespace codeckit::portable {

namespace {

struct Tap {
  int32_t index;
  double weight;
};

struct IndexRange {
  int32_t low, high;
};

// Appends the raw taps of destination sample i, edge-folded and normalised;
// returns the lowest and highest source index among them.
IndexRange AppendTapsOf(int32_t i, int32_t sourceSize, double ratio, double radius, std::vector<Tap>& taps) {
  const size_t begin = taps.size();
  const double centre = (i + 0.5) * ratio - 0.5;
  const auto low = static_cast<int32_t>(std::ceil(centre - radius));
  const auto high = static_cast<int32_t>(std::floor(centre + radius));
  double total = 0.0;
  for (int32_t j = low; j <= high; ++j) {
    const double weight = 1.0 - std::fabs(j - centre) / radius;
    if (weight <= 0.0) continue;
    taps.push_back({std::clamp(j, 0, sourceSize - 1), weight});
    total += weight;
  }
  if (taps.size() == begin) {  // a centre far outside the source: take the nearest edge
    taps.push_back({std::clamp(static_cast<int32_t>(std::lround(centre)), 0, sourceSize - 1), 1.0});
    total = 1.0;
  }
  IndexRange range{taps[begin].index, taps[begin].index};
  for (size_t t = begin; t < taps.size(); ++t) {
    taps[t].weight /= total;
    range.low = std::min(range.low, taps[t].index);
    range.high = std::max(range.high, taps[t].index);
  }
  return range;
}

}  // namespace

AxisTaps MakeBilinearTaps(int32_t sourceSize, int32_t destinationSize, double sourcePerDestination) {
  const auto count = static_cast<size_t>(destinationSize);
  const double radius = std::max(1.0, sourcePerDestination);
  // Every sample's taps, one run after another (built per call on the image
  // library's path, so no vector per sample); ends[i] closes sample i's run.
  std::vector<Tap> taps;
  std::vector<size_t> ends(count);
  // A sample has at most floor(2 * radius) + 1 taps. A bound past max_size
  // is not reserved: reserve would throw length_error, not bad_alloc.
  const double most = (std::floor(2.0 * radius) + 1.0) * static_cast<double>(destinationSize);
  if (most < static_cast<double>(taps.max_size())) taps.reserve(static_cast<size_t>(most));
  AxisTaps result;
  result.first.resize(count);
  int32_t span = 1;
  for (int32_t i = 0; i < destinationSize; ++i) {
    const IndexRange range = AppendTapsOf(i, sourceSize, sourcePerDestination, radius, taps);
    result.first[static_cast<size_t>(i)] = range.low;
    ends[static_cast<size_t>(i)] = taps.size();
    span = std::max(span, range.high - range.low + 1);
  }
  result.tapCount = span;
  result.weights.assign(count * static_cast<size_t>(span), 0.0f);
  size_t begin = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t first = std::min(result.first[i], sourceSize - span);
    result.first[i] = first;
    float* weights = &result.weights[i * static_cast<size_t>(span)];
    for (size_t t = begin; t < ends[i]; ++t) weights[taps[t].index - first] += static_cast<float>(taps[t].weight);
    begin = ends[i];
  }
  return result;
}

}  // namespace codeckit::portable
