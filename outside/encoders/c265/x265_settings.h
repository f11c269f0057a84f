// The libx265 settings of the 'C265' encoder, in one place so that the
// benchmark's reference encoder can be given the same ones.
#pragma once

#include <x265.h>

#include "video_settings.h"

namespace kelvo::encoders {

// HEVC costs several times what H.264 does per pixel: the default is the
// fastest preset, which keeps up with 1080p30 on a few cores.
inline constexpr const char* kC265Preset = "ultrafast";
// The libx265 preset for a host's speed request (kC265Preset by default).
const char* C265PresetFor(int32_t speed) noexcept;
// libx265's own default quality; about what quality 23 is for H.264.
inline constexpr double kC265QualityFactor = 28.0;

// Fills params (from x265_param_alloc) for the settings; false when
// libx265 refuses the preset or the profile. Nothing is held back: one
// frame thread, no look-ahead, no B-frames, so that every picture's packet
// comes out of the call that took it; the cores work on rows of the one
// picture (wavefront) instead.
bool MakeX265Params(const VideoSettings& settings, x265_param& params) noexcept;

}  // namespace kelvo::encoders
