// The video part of the encoder parameter block as the plug-ins use it.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::encoders {

struct VideoSettings {
  int32_t width = 0;
  int32_t height = 0;
  // Frame rate as a fraction; a rate at or below zero in the block reads as 30.
  int32_t frameRateNum = 30;
  int32_t frameRateDen = 1;
  // Bits per second; 0 asks for quality-based rate control.
  int32_t bitRate = 0;
  // Frames between two key frames.
  int32_t keyframeInterval = 90;
};

// Seconds between key frames: short enough for seeking in a recording,
// long enough that static screen content costs little.
inline constexpr int32_t kKeyframeSeconds = 3;

// bitRateFromFlag: the bit rate counts only when the flag at +28 is set
// (software); otherwise whenever it is above zero (hardware blocks carry it
// without the flag).
VideoSettings ReadVideoSettings(const VideoEncoderParams& video, bool bitRateNeedsFlag) noexcept;

double FramesPerSecond(const VideoSettings& settings) noexcept;

}  // namespace kelvo::encoders
