// 'C265': one libx265 encoder per handle, fed the engine's YV12 frame
// records, giving one Annex B packet per call, for the same picture.
#pragma once

#include <x265.h>

#include <memory>
#include <vector>

#include "kelvo/records.h"
#include "video_settings.h"

namespace kelvo::encoders {

class C265Encoder {
 public:
  // Null (with a log line) when the block's size is unusable or libx265
  // refuses the settings.
  static std::unique_ptr<C265Encoder> Create(const EncoderParams& params) noexcept;
  ~C265Encoder();
  C265Encoder(const C265Encoder&) = delete;
  C265Encoder& operator=(const C265Encoder&) = delete;

  // A picture in, its packet out. libx265 holds no frame, so null input
  // (or the drain duration) has nothing to give; *output stays null then.
  void Encode(const SampleRecord* input, SampleRecord** output) noexcept;

  // VPS and SPS in the first blob, PPS and the settings message in the
  // second, each unit behind a start code; valid for the life of the handle.
  void GetHeaderPair(uint8_t** first, int32_t* firstLength, uint8_t** second, int32_t* secondLength) noexcept;

  static constexpr int32_t kDrainDuration = -101;

 private:
  struct ParamFree {
    void operator()(x265_param* params) const noexcept { x265_param_free(params); }
  };
  struct EncoderClose {
    void operator()(x265_encoder* encoder) const noexcept { x265_encoder_close(encoder); }
  };

  C265Encoder(const VideoSettings& settings, std::unique_ptr<x265_param, ParamFree> params,
              std::unique_ptr<x265_encoder, EncoderClose> encoder) noexcept;
  bool ReadHeaders() noexcept;
  void LogCreated() const noexcept;
  void EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept;

  VideoSettings settings_;
  std::unique_ptr<x265_param, ParamFree> params_;
  std::unique_ptr<x265_encoder, EncoderClose> encoder_;
  std::vector<uint8_t> headerFirst_;
  std::vector<uint8_t> headerSecond_;
  // The packet handed out last, in this handle's own buffer.
  std::vector<uint8_t> payload_;
  SampleRecord packet_{};
  int64_t nextPts_ = 0;
};

}  // namespace kelvo::encoders
