/*
 * Opens a recording, picks its best video stream and decodes it from the first packet to the last
 * on one thread, to count pictures and refused packets or to keep the luma of the picture shown at
 * a given time. After each packet the pictures that are ready are taken out, and a null packet at
 * the end brings out those the decoder held back. Unique pointers own the libav objects, so an
 * early return frees them; it gives an empty plane or a result that is not opened.
 */
#include "decode_check.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "probe.h"

namespace muxer_test {

namespace {

// libav's free functions take the address of a pointer and set it to null; the parameter, a copy,
// serves for that here and in the other deleters.
struct InputDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

void ReceiveAll(AVCodecContext* decoder, AVFrame* frame, DecodedVideo& result) {
  // Ends on any non-zero return, be it a wish for more input, the end or an error; the size kept
  // is the last picture's.
  while (avcodec_receive_frame(decoder, frame) == 0) {
    ++result.frames;
    result.width = frame->width;
    result.height = frame->height;
    av_frame_unref(frame);
  }
}

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using DecoderPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// The file's first video stream and an open decoder for it.
bool OpenVideo(const std::filesystem::path& file, InputPtr& input, DecoderPtr& decoder, int& index) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, Utf8Path(file).c_str(), nullptr, nullptr) < 0) return false;
  // Owned only from here: a failed avformat_open_input has freed the context itself.
  input.reset(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
  index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return false;
  const AVCodecParameters* parameters = input->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  decoder.reset(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), parameters);
  decoder->thread_count = 1;
  return avcodec_open2(decoder.get(), codec, nullptr) >= 0;
}

}  // namespace

std::vector<uint8_t> DecodeLumaAt(const std::filesystem::path& file, double seconds) {
  InputPtr input;
  DecoderPtr decoder;
  int index = -1;
  std::vector<uint8_t> luma;
  if (!OpenVideo(file, input, decoder, index)) return luma;
  const AVRational timeBase = input->streams[index]->time_base;
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  // A picture is shown from its time until the next one's.
  const auto take = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const double time = static_cast<double>(frame->best_effort_timestamp) * av_q2d(timeBase);
      // Each picture that has begun by then replaces the one before, so the last one kept is on
      // screen at that time. The extra millisecond lets a picture at 0.0333 s answer a request for
      // 0.033.
      if (time <= seconds + 1e-3) {
        luma.clear();
        for (int y = 0; y < frame->height; ++y) {
          // Rows lie linesize bytes apart, often more than the width, so the padding is left out
          // row by row; one byte per sample is assumed.
          const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
          luma.insert(luma.end(), row, row + frame->width);
        }
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) take();
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder.get(), nullptr);
  take();
  return luma;
}

DecodedVideo DecodeVideo(const std::filesystem::path& file) {
  DecodedVideo result;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, Utf8Path(file).c_str(), nullptr, nullptr) < 0) return result;
  std::unique_ptr<AVFormatContext, InputDeleter> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return result;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return result;
  const AVCodecParameters* parameters = input->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), parameters);
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return result;
  result.opened = true;
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      if (avcodec_send_packet(decoder.get(), packet.get()) < 0) ++result.errors;
      ReceiveAll(decoder.get(), frame.get(), result);
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder.get(), nullptr);
  ReceiveAll(decoder.get(), frame.get(), result);
  return result;
}

}  // namespace muxer_test
