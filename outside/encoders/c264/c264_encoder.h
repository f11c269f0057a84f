// 'C264': one libx264 encoder per handle, fed the engine's YV12 frame
// records, giving one Annex B packet per call in input order.
#pragma once

// clang-format off
#include <cstdint>  // x264.h needs the fixed-width types first
#include <x264.h>
// clang-format on

#include <memory>
#include <vector>

#include "kelvo/records.h"
#include "video_settings.h"
#include "x264_warm_up.h"

namespace kelvo::encoders {

class C264Encoder {
 public:
  // Null (with a log line) when the block's size is unusable or libx264
  // refuses the settings. A block of 0 x 0 leaves the size to the first
  // frame: libx264 is opened then, and the header pair is empty until it is.
  static std::unique_ptr<C264Encoder> Create(const EncoderParams& params) noexcept;
  ~C264Encoder();
  C264Encoder(const C264Encoder&) = delete;
  C264Encoder& operator=(const C264Encoder&) = delete;

  // A picture in, at most one packet out. Null input, or a frame whose
  // duration is kDrainDuration, asks for one held-back packet instead.
  // *output stays null when there is no packet this time.
  void Encode(const SampleRecord* input, SampleRecord** output) noexcept;

  // SPS and PPS, each with its start code; they stay valid for the life
  // of the handle and never disturb the last packet handed out.
  void GetHeaderPair(uint8_t** sps, int32_t* spsLength, uint8_t** pps, int32_t* ppsLength) noexcept;

  // The video filter's end-of-stream input for this encoder.
  static constexpr int32_t kDrainDuration = -101;

 private:
  struct X264Closer {
    void operator()(x264_t* encoder) const noexcept { x264_encoder_close(encoder); }
  };

  C264Encoder(const VideoSettings& settings, x264_t* encoder) noexcept;
  // Null (with a log line) when the size is unusable or libx264 refuses.
  static x264_t* OpenX264(const VideoSettings& settings) noexcept;
  // The deferred open of a 0 x 0 block, at the size of its first frame.
  bool OpenAtSizeOf(const SampleRecord& frame) noexcept;
  // Feeds the warm-up pictures to the open encoder.
  void WarmUp() noexcept;
  void LogCreated() const noexcept;
  bool ReadHeaders() noexcept;
  void EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept;
  void EncodeHeldBack(SampleRecord** output) noexcept;
  void HandOut(x264_nal_t* nals, int frameSize, SampleRecord** output) noexcept;

  VideoSettings settings_;
  std::unique_ptr<x264_t, X264Closer> encoder_;
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
  // libx264's settings text (an SEI with its start code), put in front of
  // the first packet and then dropped; that packet's own copy.
  std::vector<uint8_t> settingsSei_;
  std::vector<uint8_t> firstPacket_;
  // The packet handed out last; its payload lies in libx264's own buffer,
  // which stays valid until the next encode call on this handle.
  SampleRecord packet_{};
  int64_t nextPts_ = kFirstRealPts;
  // A deferred open failed; later frames are refused without a new try.
  bool sizeRefused_ = false;
};

}  // namespace kelvo::encoders
