#include "c264_encoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "annex_b.h"
#include "kelvo/identifiers.h"
#include "packet_record.h"
#include "planar_input.h"
#include "qv_log.h"
#include "x264_settings.h"
#include "x264_warm_up.h"

namespace kelvo::encoders {
namespace {

// libx264's warnings and errors go to the log service.
void LogFromX264(void*, int level, const char* format, va_list args) {
  if (level > X264_LOG_WARNING) return;
  char line[512];
  const int length = std::vsnprintf(line, sizeof(line), format, args);
  // libx264 ends its messages with a line break; the log adds its own.
  for (size_t end = length > 0 ? std::min(static_cast<size_t>(length), sizeof(line) - 1) : 0;
       end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'); --end) {
    line[end - 1] = '\0';
  }
  QvLog_Write(KELVO_TEXT("[C264Encoder]x264: %s"), line);
}

}  // namespace

std::unique_ptr<C264Encoder> C264Encoder::Create(const EncoderParams& params) noexcept {
  const VideoSettings settings = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/true);
  if (!UsableSize(settings.width, settings.height)) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! unusable size %dx%d"), settings.width, settings.height);
    return nullptr;
  }
  x264_param_t x264Params;
  if (!MakeX264Params(settings, x264Params)) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! libx264 refused the settings"));
    return nullptr;
  }
  x264Params.i_log_level = X264_LOG_WARNING;
  x264Params.pf_log = &LogFromX264;
  x264_t* raw = x264_encoder_open(&x264Params);
  if (raw == nullptr) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! libx264 could not open %dx%d"), settings.width,
                settings.height);
    return nullptr;
  }
  std::unique_ptr<C264Encoder> encoder(new (std::nothrow) C264Encoder(settings, raw));
  if (!encoder) {
    x264_encoder_close(raw);
    return nullptr;
  }
  if (!encoder->ReadHeaders()) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! no SPS/PPS from libx264"));
    return nullptr;
  }
  // At creation, before the recording's clock runs, rather than in its
  // first half second.
  const int warmUp = WarmUpX264(raw, x264Params);
  QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder readied with %d pictures, %d frame threads, look-ahead %d"),
              warmUp, x264Params.i_threads, x264Params.rc.i_lookahead);
  const char* rateControl = settings.bitRate > 0 ? "bit rate" : "quality";
  QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder %dx%d %d/%d fps, %s %d"), settings.width, settings.height,
              settings.frameRateNum, settings.frameRateDen, rateControl,
              settings.bitRate > 0 ? settings.bitRate : static_cast<int>(kC264QualityFactor));
  return encoder;
}

C264Encoder::C264Encoder(const VideoSettings& settings, x264_t* encoder) noexcept
    : settings_(settings), encoder_(encoder) {}

C264Encoder::~C264Encoder() = default;

bool C264Encoder::ReadHeaders() noexcept {
  x264_nal_t* nals = nullptr;
  int count = 0;
  if (x264_encoder_headers(encoder_.get(), &nals, &count) < 0) return false;
  try {
    for (int i = 0; i < count; ++i) {
      const x264_nal_t& nal = nals[i];
      if (nal.i_type == NAL_SPS) sps_.assign(nal.p_payload, nal.p_payload + nal.i_payload);
      if (nal.i_type == NAL_PPS) pps_.assign(nal.p_payload, nal.p_payload + nal.i_payload);
    }
  } catch (...) {
    return false;
  }
  return !sps_.empty() && !pps_.empty();
}

void C264Encoder::Encode(const SampleRecord* input, SampleRecord** output) noexcept {
  *output = nullptr;
  if (input == nullptr || input->duration == kDrainDuration) {
    EncodeHeldBack(output);
    return;
  }
  const PlanarInputFault fault = CheckPlanarInput(*input, settings_.width, settings_.height);
  if (fault != PlanarInputFault::kNone) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]EncodeSample Error!!! frame refused (%s): %dx%d kind %d, encoder %dx%d"),
                DescribeFault(fault), input->planar.width, input->planar.height, input->formatKind, settings_.width,
                settings_.height);
    return;
  }
  EncodePicture(*input, output);
}

void C264Encoder::EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept {
  x264_picture_t picture;
  x264_picture_init(&picture);
  picture.img.i_csp = X264_CSP_I420;
  picture.img.i_plane = 3;
  for (int i = 0; i < 3; ++i) {
    picture.img.plane[i] = frame.planar.planes[i];  // Y, U, V
    picture.img.i_stride[i] = frame.planar.strides[i];
  }
  // The first real picture must not refer to the warm-up ones.
  if (nextPts_ == kFirstRealPts) picture.i_type = X264_TYPE_IDR;
  picture.i_pts = nextPts_++;
  x264_picture_t encoded;
  x264_nal_t* nals = nullptr;
  int count = 0;
  const int size = x264_encoder_encode(encoder_.get(), &nals, &count, &picture, &encoded);
  if (size < 0) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]EncodeSample Error!!! libx264 failed on frame %lld"),
                static_cast<long long>(picture.i_pts));
    return;
  }
  if (encoded.i_pts >= kFirstRealPts) HandOut(nals, size, output);
}

void C264Encoder::EncodeHeldBack(SampleRecord** output) noexcept {
  // One packet per call; libx264 may need more than one flush call to
  // bring out the next held-back frame.
  while (x264_encoder_delayed_frames(encoder_.get()) > 0) {
    x264_picture_t encoded;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int size = x264_encoder_encode(encoder_.get(), &nals, &count, nullptr, &encoded);
    if (size < 0) return;
    if (size > 0 && encoded.i_pts >= kFirstRealPts) {
      HandOut(nals, size, output);
      return;
    }
  }
}

void C264Encoder::HandOut(x264_nal_t* nals, int frameSize, SampleRecord** output) noexcept {
  if (frameSize <= 0 || nals == nullptr) return;
  // libx264 lays the NAL units of one frame out back to back.
  SetPacket(packet_, kStreamTypeVideo, nals[0].p_payload, frameSize);
  *output = &packet_;
}

void C264Encoder::GetHeaderPair(uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) noexcept {
  *sps = sps_.data();
  *spsLength = static_cast<int32_t>(sps_.size());
  *pps = pps_.data();
  *ppsLength = static_cast<int32_t>(pps_.size());
}

}  // namespace kelvo::encoders
