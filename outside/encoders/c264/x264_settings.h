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
// Pixels per second one frame thread is given at the default preset: a
// little over half of what one core of a current desktop encodes (1080p at
// 40 to 50 frames a second), so that a slower or busy machine keeps up.
// Each frame thread beyond the ones the picture rate needs holds one more
// frame and its memory for nothing: at 4K30 veryfast, 7 threads hold about
// 90 MB more than 5 and encode no faster.
inline constexpr double kC264PixelsPerFrameThread = 1920.0 * 1080.0 * 25.0;
inline constexpr int kC264MinFrameThreads = 2;

// The pixels per second one frame thread is given at a libx264 preset:
// kC264PixelsPerFrameThread scaled by how fast the preset encodes against
// the default one (ultrafast about twice as fast, medium about a third).
// An unknown preset counts as the slowest known one.
double C264PixelsPerFrameThread(const char* preset) noexcept;

// Frame threads and look-ahead for the picture size (already in params),
// the frame rate, the processor count and the pixels per second one frame
// thread encodes: as many threads as the picture rate needs, within
// libx264's own choice, and the look-ahead what is left of
// kC264MaxDelaySeconds.
void LimitX264Delay(double frameRate, unsigned processors, double pixelsPerFrameThread, x264_param_t& params) noexcept;

// Fills params for the settings; false when libx264 refuses the preset.
bool MakeX264Params(const VideoSettings& settings, x264_param_t& params) noexcept;

}  // namespace kelvo::encoders
