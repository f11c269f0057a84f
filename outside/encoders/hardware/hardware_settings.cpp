/*
 * Translates the video settings into libavcodec's fields, for the codec context and for the pool
 * of device surfaces. Both take the candidate's input format, so the pool's surfaces hold the same
 * layout as the frames uploaded into them.
 */
#include "hardware_settings.h"

namespace kelvo::encoders {
namespace {

// 64-bit, so that a product such as 3000000 kbit/s * 1000 does not overflow int32_t.
constexpr int64_t kBitsPerKbit = 1000;

// The device surface format of each device type that frames are uploaded to.
AVPixelFormat SurfaceFormat(AVHWDeviceType type) noexcept {
  switch (type) {
    case AV_HWDEVICE_TYPE_VAAPI:
      return AV_PIX_FMT_VAAPI;
    // A candidate with another device type needs its own case here.
    default:
      return AV_PIX_FMT_NONE;
  }
}

}  // namespace

void ApplyHardwareSettings(const VideoSettings& settings, const HardwareCandidate& candidate,
                           AVCodecContext& context) noexcept {
  context.width = settings.width;
  context.height = settings.height;
  // The inverse of the frame rate: 30000/1001 gives 1001/30000, so a timestamp step of 1 is one
  // frame.
  context.time_base = AVRational{settings.frameRateDen, settings.frameRateNum};
  context.framerate = AVRational{settings.frameRateNum, settings.frameRateDen};
  context.gop_size = settings.keyframeInterval;
  context.max_b_frames = 0;
  context.pix_fmt = candidate.inputFormat;
  context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (settings.bitRate > 0) {
    context.bit_rate = settings.bitRate;
    // A bit rate of 4000000 with no cap and no buffer gives 4000000 for both; a cap of 6000 kbit/s
    // alone gives 6000000 for both.
    context.rc_max_rate = settings.vbvMaxRateKbps > 0 ? settings.vbvMaxRateKbps * kBitsPerKbit : settings.bitRate;
    const int64_t buffer = settings.vbvBufferKbits > 0 ? settings.vbvBufferKbits * kBitsPerKbit : context.rc_max_rate;
    context.rc_buffer_size = static_cast<int>(buffer);
  }
}

void DescribeDevicePool(const VideoSettings& settings, const HardwareCandidate& candidate,
                        AVHWFramesContext& pool) noexcept {
  pool.format = SurfaceFormat(candidate.deviceType);
  pool.sw_format = candidate.inputFormat;
  pool.width = settings.width;
  pool.height = settings.height;
  pool.initial_pool_size = kDevicePoolFrames;
}

}  // namespace kelvo::encoders
