// What a hardware encoder is asked for, as libavcodec takes it: the
// encoder's context from the video settings, and the pool of device frames
// that pictures are uploaded into (VA-API). Pure functions, so that the
// mapping is checked on machines without a device.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include "hardware_candidates.h"
#include "video_settings.h"

namespace kelvo::encoders {

// Frames in the device pool: the encoder's reference and in-flight surfaces.
inline constexpr int kDevicePoolFrames = 16;

// Size, clock, key-frame interval, no B-frames (packets leave in input
// order), the candidate's input format, global headers, and with a bit rate
// its cap and buffer (the host's, else the bit rate over one second).
void ApplyHardwareSettings(const VideoSettings& settings, const HardwareCandidate& candidate,
                           AVCodecContext& context) noexcept;

// The device frames of an uploading candidate: device surfaces holding the
// candidate's input format at the picture size.
void DescribeDevicePool(const VideoSettings& settings, const HardwareCandidate& candidate,
                        AVHWFramesContext& pool) noexcept;

}  // namespace kelvo::encoders
