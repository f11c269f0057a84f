#include "media_fixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <x264.h>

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

template <typename Collect>
void Drain(AVCodecContext* context, AVPacket* packet, Collect collect) {
  while (avcodec_receive_packet(context, packet) == 0) {
    collect(*packet);
    av_packet_unref(packet);
  }
}

void PaintPicture(x264_picture_t& picture, int width, int height, int index) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.img.plane[0][y * picture.img.i_stride[0] + x] = static_cast<uint8_t>(x + y + 3 * index);
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < height / 2; ++y) {
      std::memset(picture.img.plane[plane] + y * picture.img.i_stride[plane], 128 + plane * index % 64,
                  static_cast<size_t>(width / 2));
    }
  }
}

struct EncoderCloser {
  void operator()(x264_t* encoder) const { x264_encoder_close(encoder); }
};
struct PictureCleaner {
  void operator()(x264_picture_t* picture) const { x264_picture_clean(picture); }
};

}  // namespace

H264Stream EncodeH264(int width, int height, int frames, int gop, bool inBandHeaders, const char* preset,
                      int frameRate) {
  H264Stream stream;
  stream.width = width;
  stream.height = height;
  stream.frameRate = frameRate;
  x264_param_t param;
  Check(x264_param_default_preset(&param, preset, "zerolatency") == 0, "unknown libx264 preset");
  param.i_log_level = X264_LOG_ERROR;  // no encoder statistics in the test output
  param.i_width = width;
  param.i_height = height;
  param.i_csp = X264_CSP_I420;
  param.i_fps_num = static_cast<uint32_t>(stream.frameRate);
  param.i_fps_den = 1;
  param.i_timebase_num = 1;
  param.i_timebase_den = static_cast<uint32_t>(stream.frameRate);
  param.i_keyint_max = gop;
  param.i_keyint_min = gop;
  param.i_scenecut_threshold = 0;
  param.i_bframe = 0;
  param.i_threads = 1;
  param.b_annexb = 1;
  param.b_repeat_headers = inBandHeaders ? 1 : 0;
  const std::unique_ptr<x264_t, EncoderCloser> encoder(x264_encoder_open(&param));
  Check(encoder != nullptr, "libx264 does not open");
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  if (!inBandHeaders) {
    Check(x264_encoder_headers(encoder.get(), &nals, &nalCount) >= 0, "no parameter sets");
    for (int i = 0; i < nalCount; ++i) {
      Bytes unit(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
      if (nals[i].i_type == NAL_SPS) stream.sps = std::move(unit);
      if (nals[i].i_type == NAL_PPS) stream.pps = std::move(unit);
    }
  }
  x264_picture_t picture;
  Check(x264_picture_alloc(&picture, X264_CSP_I420, width, height) == 0, "no picture buffer");
  const std::unique_ptr<x264_picture_t, PictureCleaner> pictureOwner(&picture);
  x264_picture_t out;
  const auto collect = [&](int size) {
    if (size <= 0) return;
    stream.packets.emplace_back(nals[0].p_payload, nals[0].p_payload + size);
    stream.keyframes.push_back(out.b_keyframe != 0);
  };
  for (int i = 0; i < frames; ++i) {
    PaintPicture(picture, width, height, i);
    picture.i_pts = i;
    const int size = x264_encoder_encode(encoder.get(), &nals, &nalCount, &picture, &out);
    Check(size >= 0, "encode failed");
    collect(size);
  }
  while (x264_encoder_delayed_frames(encoder.get()) > 0) {
    const int size = x264_encoder_encode(encoder.get(), &nals, &nalCount, nullptr, &out);
    Check(size >= 0, "encode failed");
    collect(size);
  }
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
