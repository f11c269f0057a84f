/*
 * Reads H.264 packets from a file and pushes them to the engine's handler from a separate thread,
 * paced by their decode times. Open picks the video stream and sets up the Annex B conversion
 * where the file needs it; a registered handler is passed to the push thread, whose loop pulls
 * packets from the demuxer until the file ends or a stop is requested. The engine's pull calls
 * succeed but yield no samples.
 */
#include "passthrough_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstring>
#include <thread>

namespace kelvo::host {

// Owns the input file and, for length-prefixed streams, the bitstream filter. Both free functions
// accept a null pointer, so a demuxer that Open gave up halfway can be destroyed too.
struct PassthroughStream::Demuxer {
  AVFormatContext* format = nullptr;
  AVBSFContext* annexB = nullptr;
  int stream = -1;
  int width = 0;
  int height = 0;
  AVRational timeBase{1, 1};

  ~Demuxer() {
    av_bsf_free(&annexB);
    avformat_close_input(&format);
  }

  // The next packet in Annex B form; false at the end.
  bool Next(AVPacket* packet) {
    while (true) {
      // The filter is emptied before more is read: one input packet may give several, and the
      // filter refuses new input while output is waiting.
      if (annexB && av_bsf_receive_packet(annexB, packet) == 0) return true;
      if (av_read_frame(format, packet) < 0) {
        if (!annexB) return false;
        // A null packet marks the end of the input, so that the filter gives up what it still
        // holds. A read error is treated as the end as well.
        av_bsf_send_packet(annexB, nullptr);
        return av_bsf_receive_packet(annexB, packet) == 0;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      if (!annexB) return true;
      // On success the filter takes over the packet's data and leaves the packet blank for the
      // next read.
      av_bsf_send_packet(annexB, packet);
    }
  }
};

Ref<PassthroughStream> PassthroughStream::Open(const std::string& path, std::string* error) {
  auto demuxer = std::make_unique<Demuxer>();
  if (avformat_open_input(&demuxer->format, path.c_str(), nullptr, nullptr) < 0) {
    *error = "cannot read " + path;
    return {};
  }
  avformat_find_stream_info(demuxer->format, nullptr);
  demuxer->stream = av_find_best_stream(demuxer->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (demuxer->stream < 0 || demuxer->format->streams[demuxer->stream]->codecpar->codec_id != AV_CODEC_ID_H264) {
    *error = path + " has no H.264 video stream";
    return {};
  }
  const AVStream* stream = demuxer->format->streams[demuxer->stream];
  demuxer->width = stream->codecpar->width;
  demuxer->height = stream->codecpar->height;
  demuxer->timeBase = stream->time_base;
  // Length-prefixed packets (MP4, Matroska) carry their parameter sets out of band.
  if (stream->codecpar->extradata_size > 0 && stream->codecpar->extradata[0] == 1) {
    // A leading 1 is the version byte of an avcC record. Annex B parameter sets begin with the
    // zero bytes of a start code instead and need no filter.
    const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
    if (!filter || av_bsf_alloc(filter, &demuxer->annexB) < 0 ||
        avcodec_parameters_copy(demuxer->annexB->par_in, stream->codecpar) < 0 ||
        (demuxer->annexB->time_base_in = stream->time_base, av_bsf_init(demuxer->annexB)) < 0) {
      *error = "cannot convert the H.264 of " + path + " to Annex B";
      return {};
    }
  }
  return Ref<PassthroughStream>::Adopt(new PassthroughStream(std::move(demuxer)));
}

PassthroughStream::PassthroughStream(std::unique_ptr<Demuxer> demuxer)
    : demuxer_(std::move(demuxer)),
      pusher_([this](const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler) {
        PushLoop(stop, handler);
      }) {}

PassthroughStream::~PassthroughStream() { pusher_.Stop(); }

HRESULT PassthroughStream::Init() noexcept { return S_OK; }
HRESULT PassthroughStream::Start() noexcept { return S_OK; }

// Frames reach the engine only by push.
HRESULT PassthroughStream::GetSample(SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  return S_OK;
}

HRESULT PassthroughStream::ReleaseSample(SampleRecord*) noexcept { return S_OK; }

HRESULT PassthroughStream::GetInfo(StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->streamType = kStreamTypeVideo;
  info->fourcc = fourcc::kH264;
  // The size is set in Open and does not change afterwards, so it can be read here while the push
  // thread works on the same demuxer.
  info->width = info->referenceWidth = demuxer_->width;
  info->height = info->referenceHeight = demuxer_->height;
  return S_OK;
}

HRESULT PassthroughStream::Control(uint32_t command, void*) noexcept {
  // Other commands are accepted without effect.
  if (command == control::kStopDelivering) pusher_.Stop();
  return S_OK;
}

HRESULT PassthroughStream::RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept {
  return pusher_.Register(handler);
}

void PassthroughStream::PushLoop(const std::stop_token& stop, const Ref<ICaptureStreamPushFrameHandler>& handler) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return;
  int64_t firstTime = AV_NOPTS_VALUE;
  std::chrono::steady_clock::time_point begin;
  const AVRational hundredNs{1, 10000000};
  while (!stop.stop_requested() && demuxer_->Next(packet)) {
    // Either stamp stands in for the other when the container gives only one.
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts;
    if (firstTime == AV_NOPTS_VALUE) firstTime = dts;
    SampleRecord record{};
    record.data.payload = packet->data;
    record.data.length = packet->size;
    // In a time base of 1/90000, a packet 3000 ticks after the first gets 3000 * 10000000 / 90000
    // = 333333 units of 100 ns, about 33.3 ms.
    record.presentationTime = av_rescale_q(pts - firstTime, demuxer_->timeBase, hundredNs);
    record.decodeTime = av_rescale_q(dts - firstTime, demuxer_->timeBase, hundredNs);
    record.duration = static_cast<int32_t>(av_rescale_q(packet->duration, demuxer_->timeBase, hundredNs));
    // Sleeping until a point counted from begin, rather than for one packet's length, keeps small
    // delays from adding up.
    if (pushed_ > 0) std::this_thread::sleep_until(begin + std::chrono::nanoseconds(record.decodeTime * 100));
    // The engine refuses pushes until its recording has begun: the first packet waits for that.
    while (!stop.stop_requested() && handler->PushFrame(&record) != S_OK && pushed_ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The clock starts once the first packet is through, so the wait for the engine does not make
    // later ones late. From then on pushed_ is above zero and a refused packet is dropped, not
    // retried.
    if (pushed_++ == 0) begin = std::chrono::steady_clock::now();
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // Set after a requested stop as well as at the end of the file.
  finished_ = true;
}

}  // namespace kelvo::host
