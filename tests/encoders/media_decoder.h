// libavcodec's decoders, to check what the plug-ins produce: H.264, HEVC and AV1 pictures
// from Annex B packets, AAC samples from raw packets and their
// AudioSpecificConfig.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "support/psnr.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kelvo::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> planes[3];  // Y, U, V without row padding
};

struct DecodedAudio {
  int64_t samplesPerChannel = 0;
  int channels = 0;
  int sampleRate = 0;
  std::vector<float> firstChannel;
};

class MediaDecoder {
 public:
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;
  ~MediaDecoder();

  // extradata: SPS + PPS (Annex B) for H.264, the AudioSpecificConfig for AAC.
  static MediaDecoder H264(std::span<const uint8_t> extradata);
  // VPS + SPS + PPS (Annex B).
  static MediaDecoder Hevc(std::span<const uint8_t> extradata);
  // The sequence header OBU.
  static MediaDecoder Av1(std::span<const uint8_t> extradata);
  static MediaDecoder Aac(std::span<const uint8_t> extradata);
  MediaDecoder(MediaDecoder&& other) noexcept;

  bool opened() const { return context_ != nullptr; }
  // Feeds one packet (empty: end of stream) and collects what comes out.
  // False when the decoder reports an error for the packet.
  bool Decode(std::span<const uint8_t> packet);

  const std::vector<Picture>& pictures() const { return pictures_; }
  const DecodedAudio& audio() const { return audio_; }

 private:
  MediaDecoder(int codecId, std::span<const uint8_t> extradata);
  void Collect();

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<Picture> pictures_;
  DecodedAudio audio_;
};

}  // namespace kelvo::test
