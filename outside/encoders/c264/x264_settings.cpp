#include "x264_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "rate_request.h"
#include "usable_processors.h"

namespace kelvo::encoders {

namespace {

// The VUI's codes: the pictures are screen (sRGB) colours, BT.709
// primaries with the sRGB transfer, turned into YUV with the BT.601 matrix
// (SMPTE 170M) in limited range.
constexpr int kBt709Primaries = 1;
constexpr int kSrgbTransfer = 13;
constexpr int kBt601Matrix = 6;

}  // namespace

const char* C264PresetFor(int32_t speed) noexcept { return PresetForSpeed(speed, kC264Preset); }

double C264PixelsPerFrameThread(const char* preset) noexcept {
  // Encoding speed against veryfast: ultrafast encodes screen content a
  // little over twice as fast; the slower presets are rough figures of how
  // far libx264 slows down, kept low so that a preset is rather given a
  // thread too many than too few.
  static constexpr struct {
    const char* preset;
    double speed;
  } kSpeeds[] = {{"ultrafast", 2.0}, {"superfast", 1.4}, {"veryfast", 1.0},
                 {"faster", 0.7},    {"fast", 0.5},      {"medium", 0.35}};
  double speed = kSpeeds[std::size(kSpeeds) - 1].speed;
  for (const auto& known : kSpeeds) {
    if (preset && std::strcmp(preset, known.preset) == 0) speed = known.speed;
  }
  return kC264PixelsPerFrameThread * speed;
}

void LimitX264Delay(double frameRate, unsigned processors, double pixelsPerFrameThread, x264_param_t& p) noexcept {
  const double rate = std::isfinite(frameRate) && frameRate > 0.0 ? std::min(frameRate, 1000.0) : 0.0;
  const int budget = static_cast<int>(rate * kC264MaxDelaySeconds);
  const double pixelRate = static_cast<double>(p.i_width) * p.i_height * rate;
  const double perThread = pixelsPerFrameThread > 0.0 ? pixelsPerFrameThread : kC264PixelsPerFrameThread;
  const int needed = std::max(kC264MinFrameThreads, static_cast<int>(std::ceil(pixelRate / perThread)));
  // libx264's own choice would be one and a half threads per processor.
  const int most = std::max(1, static_cast<int>(processors) * 3 / 2);
  // Each frame thread beyond the first holds one frame.
  p.i_threads = std::clamp(needed, 1, std::min(most, budget + 1));
  p.b_sliced_threads = 0;
  // A look-ahead thread would hold frames of its own.
  p.i_sync_lookahead = 0;
  p.rc.i_lookahead = std::clamp(budget - (p.i_threads - 1), 0, p.rc.i_lookahead);
}

bool MakeX264Params(const VideoSettings& s, x264_param_t& p) noexcept {
  if (x264_param_default_preset(&p, C264PresetFor(s.speed), kC264Tune) < 0) return false;
  p.i_width = s.width;
  p.i_height = s.height;
  p.i_csp = X264_CSP_I420;
  p.i_fps_num = static_cast<uint32_t>(s.frameRateNum);
  p.i_fps_den = static_cast<uint32_t>(s.frameRateDen);
  p.i_timebase_num = p.i_fps_den;
  p.i_timebase_den = p.i_fps_num;
  p.b_vfr_input = 0;
  p.i_keyint_max = s.keyframeInterval;
  // The engine gives packets the time stamps of its inputs by order alone,
  // so no frame may be reordered; look-ahead only delays and is kept.
  p.i_bframe = 0;
  LimitX264Delay(static_cast<double>(s.frameRateNum) / s.frameRateDen, UsableProcessors(),
                 C264PixelsPerFrameThread(C264PresetFor(s.speed)), p);
  p.b_repeat_headers = 0;
  p.b_annexb = 1;
  // The engine's converter makes BT.601 limited-range pictures; saying so
  // keeps players from guessing the BT.709 matrix for HD sizes.
  p.vui.i_colorprim = kBt709Primaries;
  p.vui.i_transfer = kSrgbTransfer;
  p.vui.i_colmatrix = kBt601Matrix;
  p.vui.b_fullrange = 0;
  const RateRequest rate = ReadRateRequest(s, kC264QualityFactor);
  if (rate.averageBitRate) {
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = rate.kbps;
  } else {
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = static_cast<float>(rate.quality);
  }
  // With quality-based control a cap makes it capped CRF.
  p.rc.i_vbv_max_bitrate = rate.vbvMaxRateKbps;
  p.rc.i_vbv_buffer_size = rate.vbvBufferKbits;
  return x264_param_apply_profile(&p, "high") == 0;
}

}  // namespace kelvo::encoders
