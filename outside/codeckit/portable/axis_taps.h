// Bilinear resampling along one axis: for every destination sample, the run
// of source samples it reads and their weights. Downscaling widens the
// triangle to the scale factor, so every source sample contributes (no
// aliasing); upscaling and equal sizes interpolate between neighbours.
// Sample centres are aligned (a sample i covers [i, i + 1)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codeckit::portable {

struct AxisTaps {
  int32_t tapCount = 0;        // taps per destination sample
  std::vector<int32_t> first;  // first source index of each destination sample
  std::vector<float> weights;  // tapCount weights per destination sample, summing to 1
};

// sourcePerDestination: source samples per destination sample (the inverse
// of the scale factor). Source indices stay within [0, sourceSize); reads
// beyond the edges are folded onto the edge sample. Throws std::bad_alloc.
AxisTaps MakeBilinearTaps(int32_t sourceSize, int32_t destinationSize, double sourcePerDestination);

// The same with the ratio of the sizes.
inline AxisTaps MakeBilinearTaps(int32_t sourceSize, int32_t destinationSize) {
  return MakeBilinearTaps(sourceSize, destinationSize,
                          static_cast<double>(sourceSize) / static_cast<double>(destinationSize));
}

// One destination sample: the count weights applied to source samples step
// apart (1 along a row, the row length down a column). Sample is float or
// uint8_t, so the scaler and the image library resample alike.
template <typename Sample>
float ApplyTaps(const float* weights, int32_t count, const Sample* samples, size_t step) noexcept {
  float sum = 0.0f;
  for (int32_t k = 0; k < count; ++k) sum += weights[k] * samples[static_cast<size_t>(k) * step];
  return sum;
}

}  // namespace codeckit::portable
