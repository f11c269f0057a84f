#include "axis_taps.h"

#include <algorithm>
#include <cmath>

namespace codeckit::portable {

namespace {

struct Tap {
  int32_t index;
  double weight;
};

// The raw taps of one destination sample, edge-folded and normalised.
void TapsOf(int32_t i, int32_t sourceSize, double ratio, std::vector<Tap>& taps) {
  taps.clear();
  const double centre = (i + 0.5) * ratio - 0.5;
  const double radius = std::max(1.0, ratio);
  const auto low = static_cast<int32_t>(std::ceil(centre - radius));
  const auto high = static_cast<int32_t>(std::floor(centre + radius));
  double total = 0.0;
  for (int32_t j = low; j <= high; ++j) {
    const double weight = 1.0 - std::fabs(j - centre) / radius;
    if (weight <= 0.0) continue;
    taps.push_back({std::clamp(j, 0, sourceSize - 1), weight});
    total += weight;
  }
  if (taps.empty()) {  // a centre far outside the source: take the nearest edge
    taps.push_back({std::clamp(static_cast<int32_t>(std::lround(centre)), 0, sourceSize - 1), 1.0});
    total = 1.0;
  }
  for (Tap& tap : taps) tap.weight /= total;
}

}  // namespace

AxisTaps MakeBilinearTaps(int32_t sourceSize, int32_t destinationSize, double sourcePerDestination) {
  AxisTaps result;
  std::vector<std::vector<Tap>> all(static_cast<size_t>(destinationSize));
  int32_t span = 1;
  for (int32_t i = 0; i < destinationSize; ++i) {
    std::vector<Tap>& taps = all[static_cast<size_t>(i)];
    TapsOf(i, sourceSize, sourcePerDestination, taps);
    const auto [low, high] =
        std::minmax_element(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.index < b.index; });
    span = std::max(span, high->index - low->index + 1);
  }
  result.tapCount = span;
  result.first.resize(static_cast<size_t>(destinationSize));
  result.weights.assign(static_cast<size_t>(destinationSize) * static_cast<size_t>(span), 0.0f);
  for (int32_t i = 0; i < destinationSize; ++i) {
    const std::vector<Tap>& taps = all[static_cast<size_t>(i)];
    int32_t first = taps.front().index;
    for (const Tap& tap : taps) first = std::min(first, tap.index);
    first = std::min(first, sourceSize - span);
    result.first[static_cast<size_t>(i)] = first;
    float* weights = &result.weights[static_cast<size_t>(i) * static_cast<size_t>(span)];
    for (const Tap& tap : taps) weights[tap.index - first] += static_cast<float>(tap.weight);
  }
  return result;
}

}  // namespace codeckit::portable
