#include "x265_settings.h"

#include "rate_request.h"

namespace kelvo::encoders {

namespace {

// The VUI's codes, as for H.264: sRGB screen colours, BT.709 primaries
// with the sRGB transfer, BT.601 matrix (SMPTE 170M), limited range.
constexpr int kBt709Primaries = 1;
constexpr int kSrgbTransfer = 13;
constexpr int kBt601Matrix = 6;

}  // namespace

const char* C265PresetFor(int32_t speed) noexcept { return PresetForSpeed(speed, kC265Preset); }

bool MakeX265Params(const VideoSettings& s, x265_param& p) noexcept {
  // zerolatency: no B-frames, no look-ahead, no CU tree, one frame thread.
  if (x265_param_default_preset(&p, C265PresetFor(s.speed), "zerolatency") < 0) return false;
  p.sourceWidth = s.width;
  p.sourceHeight = s.height;
  p.internalCsp = X265_CSP_I420;
  p.fpsNum = static_cast<uint32_t>(s.frameRateNum);
  p.fpsDenom = static_cast<uint32_t>(s.frameRateDen);
  p.bframes = 0;
  p.lookaheadDepth = 0;
  p.lookaheadSlices = 0;
  p.frameNumThreads = 1;
  p.bEnableWavefront = 1;
  // Every key frame an IDR with the parameter sets before it in the file's
  // headers: a recording is cut and seeked at key frames.
  p.keyframeMax = s.keyframeInterval;
  p.keyframeMin = 1;
  p.bOpenGOP = 0;
  p.bRepeatHeaders = 0;
  p.bAnnexB = 1;
  // Its settings text goes into the headers, where an inspection reads it.
  p.bEmitInfoSEI = 1;
  p.vui.bEnableVideoSignalTypePresentFlag = 1;
  p.vui.bEnableColorDescriptionPresentFlag = 1;
  p.vui.bEnableVideoFullRangeFlag = 0;
  p.vui.colorPrimaries = kBt709Primaries;
  p.vui.transferCharacteristics = kSrgbTransfer;
  p.vui.matrixCoeffs = kBt601Matrix;
  const RateRequest rate = ReadRateRequest(s, kC265QualityFactor);
  if (rate.averageBitRate) {
    p.rc.rateControlMode = X265_RC_ABR;
    p.rc.bitrate = rate.kbps;
  } else {
    p.rc.rateControlMode = X265_RC_CRF;
    p.rc.rfConstant = rate.quality;
  }
  p.rc.vbvMaxBitrate = rate.vbvMaxRateKbps;
  p.rc.vbvBufferSize = rate.vbvBufferKbits;
  p.logLevel = X265_LOG_WARNING;
  return x265_param_apply_profile(&p, "main") == 0;
}

}  // namespace kelvo::encoders
