// The libx264 settings of the 'C264' encoder, in one place so that the
// benchmark's reference encoder can be given the same ones.
#pragma once

// clang-format off
#include <cstdint>  // x264.h needs the fixed-width types first
#include <x264.h>
// clang-format on

#include "video_settings.h"

namespace kelvo::encoders {

inline constexpr const char* kC264Preset = "veryfast";
// The libx264 preset for a host's speed request (kC264Preset by default).
const char* C264PresetFor(int32_t speed) noexcept;
// Screen content is mostly sharp, static text and flat areas: weak
// deblocking and detail-keeping psychovisual settings suit it.
inline constexpr const char* kC264Tune = "stillimage";
inline constexpr float kC264QualityFactor = 23.0f;

// The longest media time libx264 may hold frames before their packets come
// out (frame threads plus look-ahead). Held frames are what a killed
// recording loses, and the first frames of a recording wait for them.
inline constexpr double kC264MaxDelaySeconds = 0.2;
// More frame threads than this add delay and memory but little speed at
// the preset and sizes a screen recording uses.
inline constexpr int kC264MaxFrameThreads = 4;

// Frame threads and look-ahead for the frame rate and processor count, so
// that libx264's delay stays within kC264MaxDelaySeconds.
void LimitX264Delay(double frameRate, unsigned processors, x264_param_t& params) noexcept;

// Fills params for the settings; false when libx264 refuses the preset.
bool MakeX264Params(const VideoSettings& settings, x264_param_t& params) noexcept;

}  // namespace kelvo::encoders
