/*
 * Times video encoders on one shared set of pictures and turns each run into per-frame counters.
 * RunEncoderBenchmarks registers the caller's runs, draws the pictures and hands control to the
 * benchmark library, which calls each run back. A run can go through EncodeThroughPlugin, which
 * drives a plug-in's encoder-info record, or EncodeThroughLibavcodec, which drives libavcodec
 * itself. Both set up their encoder before making an EncodeTally, number their frames from it, and
 * collect held-back packets before its report so that late bytes still count.
 */
#include "encoder_bench.h"

extern "C" {
#include <libavutil/log.h>
}

#include <time.h>

#include <memory>

#include "com/module_state.h"
#include "median_ratio_reporter.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "video_settings.h"

namespace kelvo::bench {
namespace {

// Frames repeat with this period: frame 12 shows picture 0 again, frame 13 picture 1.
constexpr int kDistinctFrames = 12;

// Drawn on the first call and kept until the program ends, so frames may point into the pictures
// without owning them. The unique_ptr keeps each picture at a fixed address while the vector
// grows.
std::vector<std::unique_ptr<test::ScreenPicture>>& Pictures() {
  static std::vector<std::unique_ptr<test::ScreenPicture>> pictures = [] {
    std::vector<std::unique_ptr<test::ScreenPicture>> made;
    for (int i = 0; i < kDistinctFrames; ++i) {
      made.push_back(std::make_unique<test::ScreenPicture>(kEncodeWidth, kEncodeHeight));
      made.back()->Draw(i);
    }
    return made;
  }();
  return pictures;
}

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Release callback for buffers laid over the static pictures, whose memory no frame may free.
void NoFree(void*, uint8_t*) {}

// Owns what one libavcodec run allocates.
struct LibavcodecRun {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  std::vector<AVFrame*> frames;

  LibavcodecRun() = default;
  LibavcodecRun(const LibavcodecRun&) = delete;
  LibavcodecRun& operator=(const LibavcodecRun&) = delete;
  // Also runs after an early return, when packet and frames are still unset; the libav free
  // functions accept a null pointer there.
  ~LibavcodecRun() {
    av_packet_free(&packet);
    for (AVFrame* f : frames) av_frame_free(&f);
    avcodec_free_context(&context);
  }

  void DrainPackets(EncodeTally& tally) {
    // One frame may give no packet or several. The loop ends when the encoder wants more input
    // and, after a flush, at the end of the stream.
    while (avcodec_receive_packet(context, packet) == 0) {
      tally.AddBytes(packet->size);
      av_packet_unref(packet);
    }
  }
};

}  // namespace

FrameRecord& BenchPicture(int frame) { return Pictures()[static_cast<size_t>(frame % kDistinctFrames)]->record(); }

EncoderParams BenchParams(uint32_t fourcc) {
  EncoderParams params{};
  params.video.fourcc = fourcc;
  params.video.width = kEncodeWidth;
  params.video.height = kEncodeHeight;
  params.video.frameRate = kEncodeFrameRate;
  return params;
}

EncodeTally::EncodeTally() : cpuStartMs_(ProcessCpuMs()) {}

// For 300 frames, 1,500,000 bytes and 6000 ms of CPU time this gives 40 kbit and 20 ms per frame,
// and 6 s over 10 recorded seconds, so 0.6.
void EncodeTally::Report(benchmark::State& state, const EncoderBenchSetup& setup) const {
  const double cpuMs = ProcessCpuMs() - cpuStartMs_;
  const auto frames = static_cast<double>(frames_);
  state.counters["kbit_per_frame"] = static_cast<double>(bytes_) * 8.0 / 1000.0 / frames;
  state.counters["cpu_ms_per_frame"] = cpuMs / frames;
  if (setup.cpuPerRecordedSecond) {
    state.counters["cpu_s_per_recorded_s"] = cpuMs / 1000.0 / (frames / kEncodeFrameRate);
  }
}

void EncodeThroughPlugin(benchmark::State& state, const EncoderBenchSetup& setup, const PluginEncoder& plugin) {
  const test::PluginLibrary library(plugin.library);
  const EncoderInfo* info = library.Find(plugin.fourcc);
  if (info == nullptr) {
    state.SkipWithError((std::string(plugin.library) + " not found").c_str());
    return;
  }
  const EncoderParams params = BenchParams(plugin.fourcc);
  void* handle = info->createEncoder(plugin.fourcc, &params);
  if (handle == nullptr) {
    state.SkipWithError((std::string(plugin.library) + " made no encoder").c_str());
    return;
  }
  EncodeTally tally;
  for (auto _ : state) {
    // Null before each call, so a frame that yields no packet adds no bytes.
    SampleRecord* packet = nullptr;
    info->encodeSample(handle, &BenchPicture(tally.NextFrame()), &packet, nullptr);
    if (packet != nullptr) tally.AddBytes(packet->data.length);
  }
  // Skipped entirely unless drainAtEnd is set; otherwise it ends only when the encoder hands back
  // a null packet.
  for (SampleRecord* packet = nullptr; plugin.drainAtEnd;) {
    info->encodeSample(handle, nullptr, &packet, nullptr);
    if (packet == nullptr) break;
    tally.AddBytes(packet->data.length);
  }
  tally.Report(state, setup);
  info->destroyEncoder(handle);
}

void EncodeThroughLibavcodec(benchmark::State& state, const EncoderBenchSetup& setup, const char* codecName,
                             const std::function<void(AVCodecContext*)>& configure) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
  if (codec == nullptr) {
    state.SkipWithError((std::string("libavcodec has no ") + codecName).c_str());
    return;
  }
  LibavcodecRun run;
  run.context = avcodec_alloc_context3(codec);
  AVCodecContext* context = run.context;
  context->width = kEncodeWidth;
  context->height = kEncodeHeight;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, kEncodeFrameRate};
  context->framerate = AVRational{kEncodeFrameRate, 1};
  context->gop_size = kEncodeFrameRate * encoders::kKeyframeSeconds;
  context->max_b_frames = 0;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Runs after the common settings, so it can override them, and before the open, which reads
  // them.
  configure(context);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    state.SkipWithError((std::string(codecName) + " did not open").c_str());
    return;
  }
  for (const auto& picture : Pictures()) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kEncodeWidth;
    f->height = kEncodeHeight;
    const FrameRecord& record = picture->record();
    for (int p = 0; p < 3; ++p) {
      f->data[p] = record.planar.planes[p];
      f->linesize[p] = record.planar.strides[p];
    }
    // libavcodec copies frames that have no buffer reference. This one-byte buffer only marks the
    // frame as reference-counted; the planes stay where they are.
    f->buf[0] = av_buffer_create(record.planar.planes[0], 1, &NoFree, nullptr, 0);
    run.frames.push_back(f);
  }
  run.packet = av_packet_alloc();
  EncodeTally tally;
  for (auto _ : state) {
    const int frame = tally.NextFrame();
    AVFrame* f = run.frames[static_cast<size_t>(frame % kDistinctFrames)];
    // Counts on while the pictures repeat, since timestamps must rise; one unit is 1/30 s.
    f->pts = frame;
    avcodec_send_frame(context, f);
    run.DrainPackets(tally);
  }
  avcodec_send_frame(context, nullptr);
  run.DrainPackets(tally);
  tally.Report(state, setup);
}

int RunEncoderBenchmarks(int argc, char** argv, const EncoderBenchSetup& setup, const std::vector<EncoderRun>& runs,
                         const RatioPairs& ratios) {
  com::OnProcessAttach();
  av_log_set_level(AV_LOG_WARNING);  // no per-run statistics from libavcodec's encoders
  for (const EncoderRun& run : runs) {
    // Captures by reference: setup and runs must stay unchanged until RunSpecifiedBenchmarks
    // returns.
    benchmark::RegisterBenchmark(run.name.c_str(), [&setup, &run](benchmark::State& state) { run.run(state, setup); })
        ->Iterations(setup.frames)
        ->Repetitions(setup.repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Repetitions of the encoders take turns unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Placed right after the program name, ahead of the user's flags, so that a later flag of the
  // same name wins.
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Pictures();
  MedianRatioReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kelvo::bench
