/*
 * Turns planar pictures into H.264 packets through one libx264 encoder, opened in Create or, for a
 * 0 x 0 block, at the first picture. Both paths run open, ReadHeaders, WarmUp and LogCreated in
 * that order, so the parameter sets are copied before an encode call can overwrite libx264's NAL
 * buffer. Encode sends a picture to EncodePicture and a drain request to EncodeHeldBack; both pass
 * their NAL units to HandOut, which fills the single packet record. Time stamps tell warm-up
 * pictures from real ones, and nextPts_ counts only the real ones.
 */
#include "c264_encoder.h"

#include <new>

#include "annex_b.h"
#include "kelvo/identifiers.h"
#include "packet_record.h"
#include "planar_input.h"
#include "qv_log.h"
#include "x264_log_route.h"
#include "x264_settings.h"
#include "x264_warm_up.h"

namespace kelvo::encoders {
namespace {

// libx264 copies the statistics file names of its settings into the
// encoder, and an open that fails frees the encoder without them. Nothing
// here runs two passes, so there are no names to copy.
void DropStatisticsFileNames(x264_param_t& params) noexcept {
  params.rc.psz_stat_out = nullptr;
  params.rc.psz_stat_in = nullptr;
}

}  // namespace

x264_t* C264Encoder::OpenX264(const VideoSettings& settings) noexcept {
  if (!UsableSize(settings.width, settings.height)) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! unusable size %dx%d"), settings.width, settings.height);
    return nullptr;
  }
  x264_param_t x264Params;
  if (!MakeX264Params(settings, x264Params)) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! libx264 refused the settings"));
    return nullptr;
  }
  // Its information lines too (profile, level, the statistics at the end): the log is where they are read.
  x264Params.i_log_level = X264_LOG_INFO;
  x264Params.pf_log = &outside::X264LogToService;
  DropStatisticsFileNames(x264Params);
  x264_t* raw = x264_encoder_open(&x264Params);
  // The encoder has its own copy of the settings by now, so the struct's allocations are released
  // whether or not the open succeeded.
  x264_param_cleanup(&x264Params);
  if (raw == nullptr) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! libx264 could not open %dx%d"), settings.width,
                settings.height);
  }
  return raw;
}

std::unique_ptr<C264Encoder> C264Encoder::Create(const EncoderParams& params) noexcept {
  const VideoSettings settings = ReadVideoSettings(params.video, /*bitRateNeedsFlag=*/true);
  // Only a block with both sides zero defers the open; one such as 0 x 1080 goes on to the size
  // check in OpenX264.
  if (settings.width == 0 && settings.height == 0) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder size 0x0: the picture size comes from the first frame"));
    return std::unique_ptr<C264Encoder>(new (std::nothrow) C264Encoder(settings, nullptr));
  }
  x264_t* raw = OpenX264(settings);
  if (raw == nullptr) return nullptr;
  std::unique_ptr<C264Encoder> encoder(new (std::nothrow) C264Encoder(settings, raw));
  if (!encoder) {
    // No handle exists yet to own raw, so it is closed by hand; once the constructor has run,
    // encoder_ closes it.
    x264_encoder_close(raw);
    return nullptr;
  }
  if (!encoder->ReadHeaders()) return nullptr;
  encoder->WarmUp();
  encoder->LogCreated();
  return encoder;
}

C264Encoder::C264Encoder(const VideoSettings& settings, x264_t* encoder) noexcept
    : settings_(settings), encoder_(encoder) {}

C264Encoder::~C264Encoder() = default;

void C264Encoder::WarmUp() noexcept {
  // At creation, before the recording's clock runs, rather than in its
  // first half second.
  x264_param_t params;
  // Reads the settings back from the encoder, because the open may have adjusted the thread count
  // that decides how many warm-up pictures are fed.
  x264_encoder_parameters(encoder_.get(), &params);
  const int fed = WarmUpX264(encoder_.get(), params);
  QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder readied with %d pictures, %d frame threads, look-ahead %d"), fed,
              params.i_threads, params.rc.i_lookahead);
}

void C264Encoder::LogCreated() const noexcept {
  // A negative quality means none was requested, so the default 23 is logged. A positive bit rate
  // takes precedence over quality: 2500000 is logged as 2500 kbit/s.
  const double quality = settings_.quality >= 0.0f ? settings_.quality : kC264QualityFactor;
  const double amount = settings_.bitRate > 0 ? settings_.bitRate / 1000.0 : quality;
  QvLog_Write(
      KELVO_TEXT("[C264Encoder]CreateEncoder %dx%d %d/%d fps, %s %g, cap %d kbit/s over %d kbit, key frame every %d"),
      settings_.width, settings_.height, settings_.frameRateNum, settings_.frameRateDen,
      settings_.bitRate > 0 ? "kbit/s" : "quality", amount, settings_.vbvMaxRateKbps, settings_.vbvBufferKbits,
      settings_.keyframeInterval);
}

bool C264Encoder::OpenAtSizeOf(const SampleRecord& frame) noexcept {
  if (sizeRefused_) return false;
  // The size is tried on a copy, so settings_ changes only after libx264 has opened with it.
  VideoSettings sized = settings_;
  if (frame.formatKind == kFormatKindPlanar) {
    sized.width = frame.planar.width;
    sized.height = frame.planar.height;
  }
  QvLog_Write(KELVO_TEXT("[C264Encoder]EncodeSample opens the encoder at the first frame's size %dx%d"), sized.width,
              sized.height);
  x264_t* raw = OpenX264(sized);
  if (raw == nullptr) {
    // Said once: every later frame would be refused for the same reason.
    sizeRefused_ = true;
    return false;
  }
  settings_ = sized;
  encoder_.reset(raw);
  if (!ReadHeaders()) {
    // Dropping the encoder makes a later drain call find nothing to flush, while sizeRefused_
    // turns away later pictures.
    encoder_.reset();
    sizeRefused_ = true;
    return false;
  }
  WarmUp();
  LogCreated();
  return true;
}

bool C264Encoder::ReadHeaders() noexcept {
  if (!encoder_) return false;
  x264_nal_t* nals = nullptr;
  int count = 0;
  if (x264_encoder_headers(encoder_.get(), &nals, &count) < 0) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! no SPS/PPS from libx264"));
    return false;
  }
  // The payloads belong to libx264 and are overwritten by later calls, hence the copies. A copy
  // can run out of memory, and the exception must not leave a noexcept method.
  try {
    for (int i = 0; i < count; ++i) {
      const x264_nal_t& nal = nals[i];
      if (nal.i_type == NAL_SPS) sps_.assign(nal.p_payload, nal.p_payload + nal.i_payload);
      if (nal.i_type == NAL_PPS) pps_.assign(nal.p_payload, nal.p_payload + nal.i_payload);
      if (nal.i_type == NAL_SEI) settingsSei_.assign(nal.p_payload, nal.p_payload + nal.i_payload);
    }
  } catch (...) {
    return false;
  }
  // Both parameter sets are required, but the SEI is not: without one, HandOut passes on the first
  // packet as libx264 made it.
  if (sps_.empty() || pps_.empty()) {
    QvLog_Write(KELVO_TEXT("[C264Encoder]CreateEncoder Error!!! no SPS/PPS from libx264"));
    return false;
  }
  return true;
}

void C264Encoder::Encode(const SampleRecord* input, SampleRecord** output) noexcept {
  *output = nullptr;
  // Tested before the deferred open, so that ending a stream which never had a picture opens
  // nothing and leaves *output null.
  if (input == nullptr || input->duration == kDrainDuration) {
    if (encoder_) EncodeHeldBack(output);
    return;
  }
  // The open has to come first: it sets the width and height that the input check on the next line
  // is given.
  if (!encoder_ && !OpenAtSizeOf(*input)) return;
  if (AcceptPlanarInput(*input, settings_.width, settings_.height, "C264Encoder")) EncodePicture(*input, output);
}

void C264Encoder::EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept {
  x264_picture_t picture;
  x264_picture_init(&picture);
  // Only pointers into the caller's frame are set. libx264 copies the samples during the encode
  // call, so this picture owns nothing and must not be passed to x264_picture_clean.
  picture.img.i_csp = X264_CSP_I420;
  picture.img.i_plane = 3;
  for (int i = 0; i < 3; ++i) {
    picture.img.plane[i] = frame.planar.planes[i];  // Y, U, V
    picture.img.i_stride[i] = frame.planar.strides[i];
  }
  // The first real picture must not refer to the warm-up ones.
  if (nextPts_ == kFirstRealPts) picture.i_type = X264_TYPE_IDR;
  // The time base is one frame duration, so the stamp is just a picture count: at 30/1 fps, stamp
  // 90 lies at 3 seconds.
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
  // The packet may belong to an earlier picture than the one just sent. If the picture with stamp
  // 0 brings out a warm-up packet with stamp -3, that packet is dropped and *output stays null. A
  // size of 0 means no packet yet, which HandOut ignores.
  if (encoded.i_pts >= kFirstRealPts) HandOut(nals, size, output);
}

void C264Encoder::EncodeHeldBack(SampleRecord** output) noexcept {
  // One packet per call; libx264 may need more than one flush call to
  // bring out the next held-back frame.
  while (x264_encoder_delayed_frames(encoder_.get()) > 0) {
    x264_picture_t encoded;
    x264_nal_t* nals = nullptr;
    int count = 0;
    // A null picture asks libx264 to flush. The result may still be a warm-up packet when the
    // stream was shorter than the encoder's delay; the loop skips those until a real one appears
    // or nothing is held.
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
  uint8_t* payload = nals[0].p_payload;
  if (!settingsSei_.empty()) {
    // The first packet also carries libx264's settings, so that the file
    // says how it was encoded.
    try {
      firstPacket_ = std::move(settingsSei_);
      firstPacket_.insert(firstPacket_.end(), payload, payload + frameSize);
      // Switched only after the insert has succeeded. If it throws, payload and frameSize still
      // describe libx264's buffer, and the packet goes out without the SEI. With a 600-byte SEI
      // and a 4000-byte frame the packet is 4600 bytes.
      payload = firstPacket_.data();
      frameSize = static_cast<int>(firstPacket_.size());
    } catch (...) {
      firstPacket_.clear();
    }
    // Emptied on both paths, so later packets skip this block and keep pointing into libx264's
    // buffer.
    settingsSei_ = {};
  }
  SetPacket(packet_, kStreamTypeVideo, payload, frameSize);
  *output = &packet_;
}

void C264Encoder::GetHeaderPair(uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) noexcept {
  *sps = sps_.data();
  *spsLength = static_cast<int32_t>(sps_.size());
  *pps = pps_.data();
  *ppsLength = static_cast<int32_t>(pps_.size());
}

}  // namespace kelvo::encoders
