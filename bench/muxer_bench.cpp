// Muxer overhead per packet: 1280x720 H.264 packets (libx264, a moving
// gradient with a noisy window, about 40 KB each) written
// through ObjBroker's muxer streams (WriteSample: Annex B parsing, framing,
// copy, lock, interleaving, file) against the same packets handed to
// libavformat directly with the same container options, per muxer type;
// and the time Close takes after one minute of video (MP4: the complete
// index).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "common/com_ptr.h"
#include "common/dynamic_library.h"
#include "common/text.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "ratio_reporter.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrameRate = 30;
// Ten seconds at 30 fps. Longer runs start again at packet 0, which is a key frame, so the
// repeated sequence stays decodable in structure.
constexpr int kPacketCount = 300;

// The two vectors run in parallel: keyframes[n] belongs to packets[n].
struct Encoded {
  Bytes header;  // SPS and PPS, Annex B
  std::vector<Bytes> packets;
  std::vector<bool> keyframes;
};

// Throws in every build type, unlike assert; `what` names the step that failed.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Encodes once, on the first call, and keeps the result for the whole program, so samples can
// point straight into it. main makes that first call before any timing starts.
const Encoded& Packets() {
  static const Encoded encoded = [] {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    Require(codec, "libx264");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->time_base = {1, kFrameRate};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->gop_size = 60;
    context->max_b_frames = 0;
    // Puts SPS and PPS into extradata, filled by the open, instead of into the packets. Both muxer
    // paths need them as a separate header.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    // Without lookahead or frame delay each frame gives its packet at once. The loop below relies
    // on this: it never flushes the encoder, yet must end with kPacketCount packets.
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    Require(avcodec_open2(context, codec, nullptr) == 0, "open");
    Encoded result;
    result.header.assign(context->extradata, context->extradata + context->extradata_size);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < kPacketCount; ++i) {
      // The encoder may still hold a reference to the last picture's buffer; this gives the frame
      // a buffer of its own before it is drawn over.
      av_frame_make_writable(frame);
      for (int y = 0; y < kHeight; ++y) {
        // Steps of 8 pixels that wrap at 256 and move 8 pixels left per frame: x = 80, y = 16, i =
        // 3 gives (10 + 2 + 3) * 7 = 105.
        for (int x = 0; x < kWidth; ++x)
          frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x / 8 + y / 8 + i) * 7);
      }
      // A changing noisy window, as a video playing on the screen gives.
      uint32_t noise = 2463534242u + static_cast<uint32_t>(i);
      for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 320; ++x) {
          // A xorshift step. The state must not be zero, or it would stay zero; the seeds used
          // here never are. The seed differs per frame, so the window cannot be predicted from the
          // frame before.
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          frame->data[0][(y + 100) * frame->linesize[0] + x + 100] = static_cast<uint8_t>(noise);
        }
      }
      // Chroma is constant neutral grey, in planes of half the width and half the height.
      for (int p = 1; p < 3; ++p) {
        for (int y = 0; y < kHeight / 2; ++y)
          std::fill_n(frame->data[p] + y * frame->linesize[p], kWidth / 2, static_cast<uint8_t>(128));
      }
      frame->pts = i;
      avcodec_send_frame(context, frame);
      while (avcodec_receive_packet(context, packet) == 0) {
        result.packets.emplace_back(packet->data, packet->data + packet->size);
        result.keyframes.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(packet);
      }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return result;
  }();
  return encoded;
}

double MeanPacketBytes() {
  double total = 0;
  for (const Bytes& packet : Packets().packets) total += static_cast<double>(packet.size());
  return total / static_cast<double>(Packets().packets.size());
}

// /dev/shm is held in memory, which keeps disk speed out of the comparison; where it does not
// exist, the temporary folder serves.
std::filesystem::path OutputFolder() {
  const std::filesystem::path shm = "/dev/shm";
  return std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
}

// Types are 1 for Matroska, 2 for MP4 and 3 for MPEG-TS, the same mapping as in OpenDirect.
const char* Extension(int type) { return type == 1 ? "mkv" : type == 2 ? "mp4" : "ts"; }

// Each kind and type has its own file, such as kelvo-muxer-bench-broker.mkv. main builds the same
// names again to delete them.
std::string OutputPath(const char* kind, int type) {
  return (OutputFolder() / ("kelvo-muxer-bench-" + std::string(kind) + "." + Extension(type))).string();
}

// ---- through ObjBroker ------------------------------------------------------

QvCreateInstanceFn CreateInstance() {
  // Loaded and looked up once. If Require throws, the static stays uninitialized and the next call
  // tries again.
  static const QvCreateInstanceFn create = [] {
    auto library = kelvo::common::LoadLibraryByName(KELVO_TEXT("ObjBroker.dll"));
    Require(library, "ObjBroker");
    return reinterpret_cast<QvCreateInstanceFn>(kelvo::common::FindExport(library, "QvCreateInstance"));
  }();
  return create;
}

// Members are destroyed in reverse order, so the stream is released before its muxer.
struct BrokerRecording {
  kelvo::ComPtr<IMuxer> muxer;
  kelvo::ComPtr<IMuxerStream> stream;
  kelvo::CodecHeader header{};
};

// The order matters: stream info and output go to the factory before it creates the muxer, and the
// stream is added before BeginWrite.
BrokerRecording OpenBrokerRecording(int type, const std::string& path) {
  BrokerRecording recording;
  kelvo::ComPtr<IMuxerFactory> factory;
  CreateInstance()(&kelvo::CLSID_MuxerFactory, nullptr, 1, &kelvo::IID_IMuxerFactory,
                   factory.ReleaseAndGetVoidAddress());
  Require(static_cast<bool>(factory), "factory");
  kelvo::SettingsHead head{};
  head.streamType = kelvo::kStreamTypeVideo;
  head.fourcc = kelvo::fourcc::kSoftwareH264;
  head.width = kWidth;
  head.height = kHeight;
  head.frameRate = kFrameRate;
  factory->AddStreamInfo(&head);
  const auto widePath = kelvo::common::FromUtf8(path);
  factory->SetOutput(type, widePath.c_str());
  factory->CreateMuxer(recording.muxer.ReleaseAndGetAddressOf());
  Require(static_cast<bool>(recording.muxer), "muxer");
  recording.header.kind = kelvo::kCodecHeaderSingle;
  // The record takes a non-const pointer; the bytes belong to the static Packets() result and
  // outlive the recording.
  recording.header.blob1 = const_cast<uint8_t*>(Packets().header.data());
  recording.header.blob1Length = static_cast<int32_t>(Packets().header.size());
  recording.muxer->AddStream(&head, &recording.header, recording.stream.ReleaseAndGetAddressOf());
  Require(recording.muxer->BeginWrite() == S_OK, "BeginWrite");
  return recording;
}

void WriteThroughBroker(IMuxerStream* stream, int64_t frame) {
  const Bytes& payload = Packets().packets[static_cast<size_t>(frame % kPacketCount)];
  kelvo::SampleRecord sample{};
  sample.data.payload = const_cast<uint8_t*>(payload.data());
  sample.data.length = static_cast<int32_t>(payload.size());
  // In units of 100 ns. Multiplying before dividing keeps rounding from adding up: frame 1 is at
  // 333333, frame 3 at exactly 1000000.
  sample.presentationTime = frame * 10000000 / kFrameRate;
  // Without B-frames, decoding order equals display order.
  sample.decodeTime = sample.presentationTime;
  stream->WriteSample(&sample, 0);
}

void BM_BrokerWriteSample(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  BrokerRecording recording = OpenBrokerRecording(type, OutputPath("broker", type));
  int64_t frame = 0;
  for (auto _ : state) WriteThroughBroker(recording.stream.Get(), frame++);
  // After the timed loop, so finishing the file does not count towards the cost per packet.
  recording.muxer->Close();
  state.SetItemsProcessed(frame);
  state.counters["packet_bytes"] = MeanPacketBytes();
}
// The argument is the muxer type and becomes the "/1" to "/3" suffix that main pairs by.
BENCHMARK(BM_BrokerWriteSample)->Arg(1)->Arg(2)->Arg(3);

// ---- libavformat directly -----------------------------------------------------

struct DirectRecording {
  AVFormatContext* context = nullptr;
  ~DirectRecording() {
    if (!context) return;
    // The trailer goes out through pb, so it must come before the close; the context that holds pb
    // is freed last.
    av_write_trailer(context);
    avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

void OpenDirect(DirectRecording& recording, int type, const std::string& path) {
  const char* format = type == 1 ? "matroska" : type == 2 ? "mp4" : "mpegts";
  avformat_alloc_output_context2(&recording.context, nullptr, format, path.c_str());
  Require(avio_open(&recording.context->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "avio_open");
  AVStream* stream = avformat_new_stream(recording.context, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_H264;
  stream->codecpar->width = kWidth;
  stream->codecpar->height = kHeight;
  const Bytes& header = Packets().header;
  // avformat_free_context frees this, so it must come from libav's allocator. The zeroed padding
  // is what libav's parsers expect after extradata.
  stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy(header.begin(), header.end(), stream->codecpar->extradata);
  stream->codecpar->extradata_size = static_cast<int>(header.size());
  // Only a request: avformat_write_header may choose another time base for the container.
  stream->time_base = {1, 10000000};
  // The container options that the muxer uses.
  AVDictionary* options = nullptr;
  if (type == 1) {
    av_dict_set_int(&options, "cluster_time_limit", 500, 0);
    av_dict_set_int(&options, "cluster_size_limit", 2 * 1024 * 1024, 0);
  }
  if (type == 2) {
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    // In microseconds, so half a second; cluster_time_limit above is in milliseconds and gives the
    // same span.
    av_dict_set_int(&options, "frag_duration", 500000, 0);
    av_dict_set_int(&options, "video_track_timescale", 90000, 0);
  }
  if (type == 3) recording.context->max_delay = 700000;
  // Flushes the output after every packet, so buffering in avio does not hide the cost of writing.
  recording.context->flush_packets = 1;
  recording.context->max_interleave_delta = 250000;
  Require(avformat_write_header(recording.context, &options) >= 0, "header");
  // avformat_write_header leaves the options it did not use in the dictionary, which still has to
  // be freed.
  av_dict_free(&options);
}

void BM_DirectInterleavedWrite(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  DirectRecording recording;
  OpenDirect(recording, type, OutputPath("direct", type));
  // Read after the header is written, since only then is the stream's final time base known.
  const AVRational timeBase = recording.context->streams[0]->time_base;
  AVPacket* packet = av_packet_alloc();
  int64_t frame = 0;
  for (auto _ : state) {
    const size_t n = static_cast<size_t>(frame % kPacketCount);
    const Bytes& payload = Packets().packets[n];
    // A fresh buffer for each packet, because av_interleaved_write_frame takes over the reference
    // and leaves the packet blank for reuse. The allocation and copy are therefore part of the
    // timed cost.
    av_new_packet(packet, static_cast<int>(payload.size()));
    std::copy(payload.begin(), payload.end(), packet->data);
    // With a 1/90000 time base frame 1 goes from 333333 to 3000; with Matroska's milliseconds it
    // becomes 33.
    packet->pts = packet->dts = av_rescale_q(frame * 10000000 / kFrameRate, {1, 10000000}, timeBase);
    packet->duration = av_rescale_q(10000000 / kFrameRate, {1, 10000000}, timeBase);
    // The MP4 options start fragments at key frames, which the container knows only by this flag.
    if (Packets().keyframes[n]) packet->flags |= AV_PKT_FLAG_KEY;
    av_interleaved_write_frame(recording.context, packet);
    ++frame;
  }
  av_packet_free(&packet);
  state.SetItemsProcessed(frame);
}
BENCHMARK(BM_DirectInterleavedWrite)->Arg(1)->Arg(2)->Arg(3);

// ---- Close after one minute -----------------------------------------------------

void BM_BrokerCloseAfterOneMinute(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Leaves opening the file and the writes out of the figure. Close is timed, and so is the
    // release of the recording at the end of the loop body.
    state.PauseTiming();
    BrokerRecording recording = OpenBrokerRecording(type, OutputPath("close", type));
    // 1800 frames, six passes over the 300 packets, with timestamps that keep rising.
    for (int64_t frame = 0; frame < 60 * kFrameRate; ++frame) WriteThroughBroker(recording.stream.Get(), frame);
    state.ResumeTiming();
    recording.muxer->Close();
  }
}
BENCHMARK(BM_BrokerCloseAfterOneMinute)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Encodes now, so that the first benchmark does not carry the cost.
  Packets();
  benchmark::Initialize(&argc, argv);
  kelvo::bench::RatioReporter reporter({{"BM_BrokerWriteSample/1", "BM_DirectInterleavedWrite/1"},
                                        {"BM_BrokerWriteSample/2", "BM_DirectInterleavedWrite/2"},
                                        {"BM_BrokerWriteSample/3", "BM_DirectInterleavedWrite/3"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Covers every kind and type used above; a file that a filtered run never made is simply passed
  // over.
  for (int type = 1; type <= 3; ++type) {
    for (const char* kind : {"broker", "direct", "close"}) std::filesystem::remove(OutputPath(kind, type));
  }
  return 0;
}
