// The crop rectangle of the colour-converting source: given in the host's
// reference coordinates, scaled to the host's frame size at Start.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::sources {

// When the host's width differs from its reference width: every coordinate
// times the single-precision ratio of the sizes, truncated toward zero.
// Otherwise (or without a reference size) the rectangle as it is.
CropRect ScaleCropToHost(const CropRect& rect, const StreamInfo& host) noexcept;

// Whether the rectangle selects less than a width x height picture.
bool CropSelectsPart(const CropRect& rect, int32_t width, int32_t height) noexcept;

}  // namespace kelvo::sources
