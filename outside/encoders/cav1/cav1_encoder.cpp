/*
 * Turns one planar picture per call into one AV1 packet through libaom's real-time mode. Create
 * reads the settings and has Open configure the codec and store the sequence header, so a handle
 * that reaches the caller is ready for Encode and GetHeader. Encode checks the frame, then
 * EncodePicture wraps its planes, runs the codec and gathers the output in payload_, which packet_
 * points at. Later pictures overwrite both, so a packet has to be used before the next Encode on
 * the handle.
 */
#include "cav1_encoder.h"

#include <aom/aomcx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "kelvo/identifiers.h"
#include "packet_record.h"
#include "planar_input.h"
#include "qv_log.h"
#include "usable_processors.h"

namespace kelvo::encoders {
namespace {

// libaom's real-time speed for a host's speed request: its fastest by
// default, slower (better) steps for the slower presets.
int CpuUsedFor(int32_t speed) noexcept {
  // Indexed by speed: 0 and values outside the table give 10, while 6 gives 5, the slowest step
  // used here.
  static constexpr int kCpuUsed[] = {10, 10, 9, 8, 7, 6, 5};
  return speed >= 0 && speed < static_cast<int32_t>(std::size(kCpuUsed)) ? kCpuUsed[speed] : kCpuUsed[0];
}

// The host's quality, 0 (best) to 51, on libaom's 0 to 63 scale; 23 by
// default on the host's scale (about what libaom's default 30 gives).
constexpr double kDefaultQuality = 23.0;
// A negative quality means that none was given. 23 becomes 23 * 63 / 51 = 28.4, so level 28, and
// 51 becomes 63, the top of the scale.
int CqLevelFor(float quality) noexcept {
  const double q = quality >= 0.0f ? static_cast<double>(quality) : kDefaultQuality;
  return static_cast<int>(std::lround(q * 63.0 / 51.0));
}

constexpr unsigned kMostThreads = 8;

}  // namespace

CAV1Encoder::CAV1Encoder(const VideoSettings& settings) noexcept : settings_(settings) {}

// Runs for a half-made encoder too: when Open fails, Create drops the object, and open_ tells
// whether there is a codec context to destroy.
CAV1Encoder::~CAV1Encoder() {
  if (open_) aom_codec_destroy(&codec_);
}

std::unique_ptr<CAV1Encoder> CAV1Encoder::Create(const EncoderParams& params) noexcept {
  const VideoSettings settings = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/true);
  if (!UsableSize(settings.width, settings.height)) {
    QvLog_Write(KELVO_TEXT("[CAV1Encoder]CreateEncoder Error!!! unusable size %dx%d"), settings.width, settings.height);
    return nullptr;
  }
  std::unique_ptr<CAV1Encoder> encoder(new (std::nothrow) CAV1Encoder(settings));
  if (!encoder || !encoder->Open()) return nullptr;
  QvLog_Write(KELVO_TEXT("[CAV1Encoder]CreateEncoder %dx%d %d/%d fps, speed %d, %s %d, key frame every %d"),
              settings.width, settings.height, settings.frameRateNum, settings.frameRateDen, CpuUsedFor(settings.speed),
              settings.bitRate > 0 ? "kbit/s" : "quality",
              settings.bitRate > 0 ? settings.bitRate / 1000 : CqLevelFor(settings.quality), settings.keyframeInterval);
  return encoder;
}

bool CAV1Encoder::Open() noexcept {
  aom_codec_iface_t* iface = aom_codec_av1_cx();
  aom_codec_enc_cfg_t cfg;
  if (aom_codec_enc_config_default(iface, &cfg, AOM_USAGE_REALTIME) != AOM_CODEC_OK) return false;
  const VideoSettings& s = settings_;
  cfg.g_w = static_cast<unsigned>(s.width);
  cfg.g_h = static_cast<unsigned>(s.height);
  // One tick is one frame's duration (1/30 s at 30 fps), so the pts can simply count pictures.
  cfg.g_timebase = {s.frameRateDen, s.frameRateNum};
  // Nothing held back: every picture's packet comes out of its own call.
  cfg.g_lag_in_frames = 0;
  cfg.g_threads = std::clamp(UsableProcessors(), 1u, kMostThreads);
  cfg.g_pass = AOM_RC_ONE_PASS;
  cfg.kf_mode = AOM_KF_AUTO;
  cfg.kf_min_dist = 0;
  cfg.kf_max_dist = static_cast<unsigned>(s.keyframeInterval);
  if (s.bitRate > 0) {
    cfg.rc_end_usage = AOM_CBR;
    cfg.rc_target_bitrate = static_cast<unsigned>(std::max(1, s.bitRate / 1000));
    // The buffer in milliseconds of the cap.
    if (s.vbvMaxRateKbps > 0) {
      // A 4000 kbit buffer under a 2000 kbit/s cap gives 2000 ms. The product is taken in 64 bits
      // because kilobits times 1000 can pass the 32-bit range.
      cfg.rc_buf_sz = static_cast<unsigned>(static_cast<int64_t>(s.vbvBufferKbits) * 1000 / s.vbvMaxRateKbps);
    }
  } else {
    // The real-time mode follows its quantizer range rather than the
    // quality level alone: the range is pinned to it.
    cfg.rc_end_usage = AOM_Q;
    cfg.rc_min_quantizer = static_cast<unsigned>(CqLevelFor(s.quality));
    cfg.rc_max_quantizer = cfg.rc_min_quantizer;
  }
  if (aom_codec_enc_init(&codec_, iface, &cfg, 0) != AOM_CODEC_OK) {
    QvLog_Write(KELVO_TEXT("[CAV1Encoder]CreateEncoder Error!!! libaom refused the settings"));
    return false;
  }
  // Set as soon as init succeeds, so that the failure return further down still gets the codec
  // destroyed. The control calls below need an initialised codec as well.
  open_ = true;
  aom_codec_control(&codec_, AOME_SET_CPUUSED, CpuUsedFor(s.speed));
  if (s.bitRate <= 0) aom_codec_control(&codec_, AOME_SET_CQ_LEVEL, CqLevelFor(s.quality));
  aom_codec_control(&codec_, AV1E_SET_ROW_MT, 1);
  aom_codec_control(&codec_, AV1E_SET_TUNE_CONTENT, AOM_CONTENT_SCREEN);
  // As for H.264: sRGB screen colours, BT.709 primaries, sRGB transfer,
  // BT.601 matrix, limited range.
  aom_codec_control(&codec_, AV1E_SET_COLOR_PRIMARIES, AOM_CICP_CP_BT_709);
  aom_codec_control(&codec_, AV1E_SET_TRANSFER_CHARACTERISTICS, AOM_CICP_TC_SRGB);
  aom_codec_control(&codec_, AV1E_SET_MATRIX_COEFFICIENTS, AOM_CICP_MC_BT_601);
  // Fetched after the colour controls because the sequence header carries those values. The caller
  // owns both the struct and its buffer, so the two are freed on the failure path and after the
  // copy.
  aom_fixed_buf_t* header = aom_codec_get_global_headers(&codec_);
  if (header == nullptr || header->sz == 0) {
    QvLog_Write(KELVO_TEXT("[CAV1Encoder]CreateEncoder Error!!! no sequence header from libaom"));
    if (header) std::free(header->buf);
    std::free(header);
    return false;
  }
  // The copy may throw for lack of memory, and this function is noexcept; a failed copy leaves the
  // vector empty, which the return value reports as failure.
  try {
    const auto* bytes = static_cast<const uint8_t*>(header->buf);
    sequenceHeader_.assign(bytes, bytes + header->sz);
  } catch (...) {
  }
  std::free(header->buf);
  std::free(header);
  return !sequenceHeader_.empty();
}

void CAV1Encoder::Encode(const SampleRecord* input, SampleRecord** output) noexcept {
  *output = nullptr;
  if (input == nullptr) return;
  if (AcceptPlanarInput(*input, settings_.width, settings_.height, "CAV1Encoder")) EncodePicture(*input, output);
}

void CAV1Encoder::EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept {
  aom_image_t image;
  if (aom_img_wrap(&image, AOM_IMG_FMT_I420, static_cast<unsigned>(settings_.width),
                   static_cast<unsigned>(settings_.height), 1, frame.planar.planes[0]) == nullptr) {
    return;
  }
  // aom_img_wrap derived the plane addresses from one contiguous block; the record's own pointers
  // and strides replace them, so the pixels are read in place.
  for (int i = 0; i < 3; ++i) {
    image.planes[i] = frame.planar.planes[i];  // Y, U, V
    image.stride[i] = frame.planar.strides[i];
  }
  image.range = AOM_CR_STUDIO_RANGE;
  // nextPts_ moves on only after a successful encode, so if the first picture fails the next one
  // is still forced to be a key frame.
  const aom_enc_frame_flags_t flags = nextPts_ == 0 ? AOM_EFLAG_FORCE_KF : 0;
  if (aom_codec_encode(&codec_, &image, nextPts_, 1, flags) != AOM_CODEC_OK) {
    QvLog_Write(KELVO_TEXT("[CAV1Encoder]EncodeSample Error!!! libaom failed on frame %lld"),
                static_cast<long long>(nextPts_));
    return;
  }
  ++nextPts_;
  try {
    payload_.clear();
    aom_codec_iter_t iter = nullptr;
    while (const aom_codec_cx_pkt_t* p = aom_codec_get_cx_data(&codec_, &iter)) {
      if (p->kind != AOM_CODEC_CX_FRAME_PKT) continue;
      const auto* bytes = static_cast<const uint8_t*>(p->data.frame.buf);
      payload_.insert(payload_.end(), bytes, bytes + p->data.frame.sz);
    }
  } catch (...) {
    return;
  }
  if (payload_.empty()) return;
  SetPacket(packet_, kStreamTypeVideo, payload_.data(), static_cast<int32_t>(payload_.size()));
  *output = &packet_;
}

void CAV1Encoder::GetHeader(uint8_t** data, int32_t* length) noexcept {
  *data = sequenceHeader_.data();
  *length = static_cast<int32_t>(sequenceHeader_.size());
}

}  // namespace kelvo::encoders
