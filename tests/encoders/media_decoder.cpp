/*
 * Wraps one libavcodec decoder that turns encoded packets into tightly packed pictures or audio
 * samples held in memory. A factory picks the codec and the constructor opens it with the header
 * bytes; on failure the context stays null, which opened() reports and Decode() refuses. Decode()
 * sends a packet and then lets Collect() empty the decoder. An empty packet must come last, as it
 * ends the stream.
 */
#include "media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace kelvo::test {

MediaDecoder::MediaDecoder(int codecId, std::span<const uint8_t> extradata) {
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  if (codec == nullptr) return;
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!extradata.empty()) {
    // libavcodec wants extradata allocated with its own allocator and followed by zeroed padding;
    // the context owns the buffer and frees it.
    context_->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context_->extradata, extradata.data(), extradata.size());
    context_->extradata_size = static_cast<int>(extradata.size());
  }
  // One thread avoids the extra output delay of frame threading.
  context_->thread_count = 1;
  // Freeing also sets context_ to null, so a failed open looks the same as an unknown codec.
  if (avcodec_open2(context_, codec, nullptr) < 0) avcodec_free_context(&context_);
}

MediaDecoder::MediaDecoder(MediaDecoder&& other) noexcept
    : context_(other.context_),
      frame_(other.frame_),
      packet_(other.packet_),
      pictures_(std::move(other.pictures_)),
      audio_(std::move(other.audio_)) {
  // Both objects would otherwise free the same pointers; the free functions in the destructor
  // accept null.
  other.context_ = nullptr;
  other.frame_ = nullptr;
  other.packet_ = nullptr;
}

MediaDecoder::~MediaDecoder() {
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

MediaDecoder MediaDecoder::H264(std::span<const uint8_t> extradata) {
  return MediaDecoder(AV_CODEC_ID_H264, extradata);
}
MediaDecoder MediaDecoder::Hevc(std::span<const uint8_t> extradata) {
  return MediaDecoder(AV_CODEC_ID_HEVC, extradata);
}
MediaDecoder MediaDecoder::Av1(std::span<const uint8_t> extradata) { return MediaDecoder(AV_CODEC_ID_AV1, extradata); }
MediaDecoder MediaDecoder::Aac(std::span<const uint8_t> extradata) { return MediaDecoder(AV_CODEC_ID_AAC, extradata); }

bool MediaDecoder::Decode(std::span<const uint8_t> bytes) {
  if (context_ == nullptr) return false;
  int sent = 0;
  if (bytes.empty()) {
    sent = avcodec_send_packet(context_, nullptr);
  } else {
    // The bytes are copied into a packet of libavcodec's own, which adds the padding its readers
    // need.
    if (av_new_packet(packet_, static_cast<int>(bytes.size())) < 0) return false;
    std::memcpy(packet_->data, bytes.data(), bytes.size());
    sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
  }
  // Output is taken after each send, even a failed one, so the decoder's queue is empty before the
  // next packet.
  Collect();
  return sent >= 0;
}

void MediaDecoder::Collect() {
  while (avcodec_receive_frame(context_, frame_) >= 0) {
    if (context_->codec_type == AVMEDIA_TYPE_VIDEO) {
      Picture picture;
      picture.width = frame_->width;
      picture.height = frame_->height;
      for (int p = 0; p < 3; ++p) {
        // Chroma is halved and rounded up: a width of 321 gives 161 samples. The row copy below
        // drops the linesize padding.
        const int w = p == 0 ? frame_->width : (frame_->width + 1) / 2;
        const int h = p == 0 ? frame_->height : (frame_->height + 1) / 2;
        picture.planes[p].resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
          std::memcpy(picture.planes[p].data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                      frame_->data[p] + static_cast<ptrdiff_t>(y) * frame_->linesize[p], static_cast<size_t>(w));
        }
      }
      pictures_.push_back(std::move(picture));
    } else {
      audio_.samplesPerChannel += frame_->nb_samples;
      audio_.channels = frame_->ch_layout.nb_channels;
      audio_.sampleRate = frame_->sample_rate;
      // Plane 0 is read as floats of one channel, which fits the planar float output of
      // libavcodec's AAC decoder.
      const auto* first = reinterpret_cast<const float*>(frame_->extended_data[0]);
      audio_.firstChannel.insert(audio_.firstChannel.end(), first, first + frame_->nb_samples);
    }
    av_frame_unref(frame_);
  }
}

}  // namespace kelvo::test
