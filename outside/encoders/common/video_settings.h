// The video part of the encoder parameter block as the plug-ins use it.
#pragma once

#include <cstdint>

#include "kelvo/encoder_request.h"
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
  // Encoder speed asked for by the host (settings head offset 40), one of
  // the kSpeed values; kSpeedDefault leaves the encoder's own choice.
  int32_t speed = 0;
  // Constant-quality factor the host asked for; below zero the encoder's own.
  float quality = -1.0f;
  // Rate cap in kbit/s over a buffer in kbit; 0 none. Set whenever bitRate
  // is (at most the bit rate over one second unless the host said more).
  int32_t vbvMaxRateKbps = 0;
  int32_t vbvBufferKbits = 0;
};

// Settings head offset 40 (SoftwareEncoderRequest::speed): the
// speed/quality trade-off a host asks of a software encoder.
inline constexpr int32_t kSpeedDefault = 0;
inline constexpr int32_t kSpeedUltrafast = 1;
inline constexpr int32_t kSpeedSuperfast = 2;
inline constexpr int32_t kSpeedVeryfast = 3;
inline constexpr int32_t kSpeedFaster = 4;
inline constexpr int32_t kSpeedFast = 5;
inline constexpr int32_t kSpeedMedium = 6;

// Seconds between key frames: short enough for seeking in a recording,
// long enough that static screen content costs little.
inline constexpr int32_t kKeyframeSeconds = 3;

// bitRateFromFlag: the bit rate counts only when the flag at +28 is set
// (software); otherwise whenever it is above zero (hardware blocks carry it
// without the flag). The host's request at head offset 40 comes over both:
// its rate control, rate cap and key-frame interval.
VideoSettings ReadVideoSettings(const VideoEncoderParams& video, bool bitRateNeedsFlag) noexcept;

// Whether an H.264 encoder can take pictures of this size: 4:2:0 cannot
// describe odd sizes.
bool UsableSize(int32_t width, int32_t height) noexcept;

}  // namespace kelvo::encoders
