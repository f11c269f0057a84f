#include "media_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace muxer_test {

namespace {

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Each unit of an Annex B blob with its start code.
std::vector<Bytes> UnitsWithStartCodes(const uint8_t* data, size_t size) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    units.emplace_back(data + starts[k], data + end);
  }
  return units;
}

int UnitType(const Bytes& unit) {
  const size_t header = unit[2] == 1 ? 3 : 4;
  return unit[header] & 0x1F;
}

template <typename Collect>
void Drain(AVCodecContext* context, AVPacket* packet, Collect collect) {
  while (avcodec_receive_packet(context, packet) == 0) {
    collect(*packet);
    av_packet_unref(packet);
  }
}

void PaintFrame(AVFrame* frame, int index) {
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x)
      frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y + 3 * index);
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < frame->height / 2; ++y) {
      std::memset(frame->data[plane] + y * frame->linesize[plane], 128 + plane * index % 64,
                  static_cast<size_t>(frame->width / 2));
    }
  }
}

}  // namespace

H264Stream EncodeH264(int width, int height, int frames, int gop, bool inBandHeaders, const char* preset,
                      int frameRate) {
  av_log_set_level(AV_LOG_ERROR);  // no encoder statistics in the test output
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  Check(codec != nullptr, "libx264 encoder missing");
  ContextPtr context(avcodec_alloc_context3(codec));
  H264Stream stream;
  stream.width = width;
  stream.height = height;
  stream.frameRate = frameRate;
  context->width = width;
  context->height = height;
  context->time_base = AVRational{1, stream.frameRate};
  context->framerate = AVRational{stream.frameRate, 1};
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->gop_size = gop;
  context->keyint_min = gop;
  context->max_b_frames = 0;
  context->thread_count = 1;
  if (!inBandHeaders) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(context->priv_data, "preset", preset, 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set(context->priv_data, "x264-params", "scenecut=0", 0);
  Check(avcodec_open2(context.get(), codec, nullptr) == 0, "libx264 does not open");
  if (!inBandHeaders) {
    for (Bytes& unit : UnitsWithStartCodes(context->extradata, static_cast<size_t>(context->extradata_size))) {
      (UnitType(unit) == 7 ? stream.sps : stream.pps) = std::move(unit);
    }
  }
  FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  Check(av_frame_get_buffer(frame.get(), 0) == 0, "no frame buffer");
  PacketPtr packet(av_packet_alloc());
  const auto collect = [&](const AVPacket& p) {
    stream.packets.emplace_back(p.data, p.data + p.size);
    stream.keyframes.push_back((p.flags & AV_PKT_FLAG_KEY) != 0);
  };
  for (int i = 0; i < frames; ++i) {
    Check(av_frame_make_writable(frame.get()) == 0, "frame not writable");
    PaintFrame(frame.get(), i);
    frame->pts = i;
    Check(avcodec_send_frame(context.get(), frame.get()) == 0, "encode failed");
    Drain(context.get(), packet.get(), collect);
  }
  avcodec_send_frame(context.get(), nullptr);
  Drain(context.get(), packet.get(), collect);
  return stream;
}

AacStream EncodeAac(int sampleRate, int channels, int packets) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  Check(codec != nullptr, "AAC encoder missing");
  ContextPtr context(avcodec_alloc_context3(codec));
  AacStream stream;
  stream.sampleRate = sampleRate;
  stream.channels = channels;
  context->sample_rate = sampleRate;
  av_channel_layout_default(&context->ch_layout, channels);
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->bit_rate = 64000;
  context->time_base = AVRational{1, sampleRate};
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(context.get(), codec, nullptr) == 0, "AAC encoder does not open");
  stream.frameSamples = context->frame_size;
  stream.config.assign(context->extradata, context->extradata + context->extradata_size);
  FramePtr frame(av_frame_alloc());
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = context->frame_size;
  frame->sample_rate = sampleRate;
  av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
  Check(av_frame_get_buffer(frame.get(), 0) == 0, "no frame buffer");
  PacketPtr packet(av_packet_alloc());
  const auto collect = [&](const AVPacket& p) {
    if (static_cast<int>(stream.packets.size()) < packets) stream.packets.emplace_back(p.data, p.data + p.size);
  };
  for (int i = 0; static_cast<int>(stream.packets.size()) < packets && i < packets + 8; ++i) {
    Check(av_frame_make_writable(frame.get()) == 0, "frame not writable");
    for (int c = 0; c < channels; ++c) {
      auto* samples = reinterpret_cast<float*>(frame->data[c]);
      for (int s = 0; s < frame->nb_samples; ++s) {
        samples[s] = 0.3f * std::sin(static_cast<float>(i * frame->nb_samples + s) * 0.05f * static_cast<float>(c + 1));
      }
    }
    frame->pts = int64_t{i} * frame->nb_samples;
    Check(avcodec_send_frame(context.get(), frame.get()) == 0, "encode failed");
    Drain(context.get(), packet.get(), collect);
  }
  avcodec_send_frame(context.get(), nullptr);
  Drain(context.get(), packet.get(), collect);
  Check(static_cast<int>(stream.packets.size()) == packets, "too few AAC packets");
  return stream;
}

Bytes PcmBlock(int samples, int channels, int startSample) {
  Bytes block(static_cast<size_t>(samples) * static_cast<size_t>(channels) * 2);
  for (int s = 0; s < samples; ++s) {
    const auto value = static_cast<int16_t>(8000.0 * std::sin(0.03 * (startSample + s)));
    for (int c = 0; c < channels; ++c) {
      const size_t at = (static_cast<size_t>(s) * static_cast<size_t>(channels) + static_cast<size_t>(c)) * 2;
      block[at] = static_cast<uint8_t>(value & 0xFF);
      block[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
  }
  return block;
}

}  // namespace muxer_test
