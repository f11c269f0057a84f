// 'CAV1': one libaom AV1 encoder per handle in its real-time mode, fed the
// engine's YV12 frame records, giving one packet (OBUs) per call, for the
// same picture.
#pragma once

#include <aom/aom_encoder.h>

#include <memory>
#include <vector>

#include "kelvo/records.h"
#include "video_settings.h"

namespace kelvo::encoders {

class CAV1Encoder {
 public:
  // Null (with a log line) when the block's size is unusable or libaom
  // refuses the settings.
  static std::unique_ptr<CAV1Encoder> Create(const EncoderParams& params) noexcept;
  ~CAV1Encoder();
  CAV1Encoder(const CAV1Encoder&) = delete;
  CAV1Encoder& operator=(const CAV1Encoder&) = delete;

  // A picture in, its packet out; libaom holds no frame (no lag), so null
  // input has nothing to give.
  void Encode(const SampleRecord* input, SampleRecord** output) noexcept;

  // The sequence header OBU; valid for the life of the handle.
  void GetHeader(uint8_t** data, int32_t* length) noexcept;

 private:
  explicit CAV1Encoder(const VideoSettings& settings) noexcept;
  bool Open() noexcept;
  void EncodePicture(const FrameRecord& frame, SampleRecord** output) noexcept;

  VideoSettings settings_;
  aom_codec_ctx_t codec_{};
  bool open_ = false;
  std::vector<uint8_t> sequenceHeader_;
  std::vector<uint8_t> payload_;
  SampleRecord packet_{};
  int64_t nextPts_ = 0;
};

}  // namespace kelvo::encoders
