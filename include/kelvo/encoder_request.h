// What a host asks of a software video encoder, carried in the settings head
// from offset 40 (bytes the engine hands on unread). A zero-filled head asks
// for nothing: every field's zero is the encoder's own choice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvo/records.h"

namespace kelvo {

// How the encoder spends its bits.
enum class RateControl : int32_t {
  kDefault = 0,      // the encoder's own quality-based default
  kQuality = 1,      // constant quality at `quality` (CRF-style, 0 best .. 51)
  kAverageRate = 2,  // an average of `bitRateKbps`
};

struct SoftwareEncoderRequest {
  int32_t speed = 0;                                // head 40: 0 default, 1 ultrafast .. 6 medium
  RateControl rateControl = RateControl::kDefault;  // head 44
  float quality = 0.0f;                             // head 48: with kQuality
  int32_t bitRateKbps = 0;                          // head 52: with kAverageRate
  // Rate cap (video buffering verifier): the most kbit/s over a buffer of
  // vbvBufferKbits. 0 leaves it to the mode: an average rate is capped at
  // itself over one second, quality is not capped.
  int32_t vbvMaxRateKbps = 0;  // head 56
  int32_t vbvBufferKbits = 0;  // head 60
  // Milliseconds between key frames; 0 the encoder's default.
  int32_t keyframeMs = 0;  // head 64
};

inline constexpr size_t kEncoderRequestOffset = 40;

// The request inside the head and inside the encoder parameter block's
// video part (head byte 8 is the block's byte 0).
static_assert(offsetof(SettingsHead, carried) == kEncoderRequestOffset);
static_assert(offsetof(VideoEncoderParams, carried) == kEncoderRequestOffset - 8);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, speed) == 40);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, rateControl) == 44);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, quality) == 48);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, bitRateKbps) == 52);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, vbvMaxRateKbps) == 56);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, vbvBufferKbits) == 60);
static_assert(kEncoderRequestOffset + offsetof(SoftwareEncoderRequest, keyframeMs) == 64);
static_assert(sizeof(SoftwareEncoderRequest) == 28);
static_assert(sizeof(SoftwareEncoderRequest) <= sizeof(SettingsHead::carried));

// The limits a host checks and an encoder trusts; a value outside them in a
// block is read as the default.
inline constexpr float kMaxQuality = 51.0f;
inline constexpr int32_t kMaxBitRateKbps = 1'000'000;
inline constexpr int32_t kMaxVbvBufferKbits = 10'000'000;
inline constexpr int32_t kMinKeyframeMs = 100;
inline constexpr int32_t kMaxKeyframeMs = 600'000;

}  // namespace kelvo
