// 'CAV1' encode cost per 1920x1080 frame of screen content at 30 fps: the
// plug-in through its encoder-info record, and libavcodec's libaom encoder
// (what the ffmpeg command line runs) given the plug-in's settings: the
// real-time usage at the fastest speed, no lag, row threads over the same
// thread count, screen-content tuning, constant quantizer 28 (the
// plug-in's default quality 23 on libaom's scale), a key frame every 3 s.
// Frames are drawn before timing; each encoder gets the same sequence.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com/module_state.h"
#include "kelvo/identifiers.h"
#include "median_ratio_reporter.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "video_settings.h"

namespace {

using kelvo::test::ScreenPicture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrameRate = 30;
constexpr int kDistinctFrames = 12;
constexpr int kFrames = 90;
constexpr int kRepetitions = 3;
// The plug-in's default: quality 23 of 51 on libaom's 0-63 scale.
constexpr int kQuantizer = 28;
constexpr unsigned kMostThreads = 8;

std::vector<std::unique_ptr<ScreenPicture>>& Pictures() {
  static std::vector<std::unique_ptr<ScreenPicture>> pictures = [] {
    std::vector<std::unique_ptr<ScreenPicture>> made;
    for (int i = 0; i < kDistinctFrames; ++i) {
      made.push_back(std::make_unique<ScreenPicture>(kWidth, kHeight));
      made.back()->Draw(i);
    }
    return made;
  }();
  return pictures;
}

// CPU time of the whole process, libaom's threads included.
double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void SetCounters(benchmark::State& state, int64_t bytes, int frames, double cpuMs) {
  state.counters["kbit_per_frame"] = static_cast<double>(bytes) * 8.0 / 1000.0 / static_cast<double>(frames);
  state.counters["cpu_ms_per_frame"] = cpuMs / static_cast<double>(frames);
  state.counters["cpu_s_per_recorded_s"] = cpuMs / 1000.0 / (static_cast<double>(frames) / kFrameRate);
}

void BM_CAV1Plugin(benchmark::State& state) {
  static const kelvo::test::PluginLibrary library("CAV1Encoder.dll");
  const kelvo::EncoderInfo* info = library.Find(kelvo::fourcc::kSoftwareAv1);
  if (info == nullptr) {
    state.SkipWithError("CAV1Encoder.dll not found");
    return;
  }
  kelvo::EncoderParams params{};
  params.video.fourcc = kelvo::fourcc::kSoftwareAv1;
  params.video.width = kWidth;
  params.video.height = kHeight;
  params.video.frameRate = kFrameRate;
  void* handle = info->createEncoder(kelvo::fourcc::kSoftwareAv1, &params);
  if (handle == nullptr) {
    state.SkipWithError("CAV1 did not open");
    return;
  }
  int64_t bytes = 0;
  int frame = 0;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    kelvo::SampleRecord* packet = nullptr;
    info->encodeSample(handle, &Pictures()[static_cast<size_t>(frame++ % kDistinctFrames)]->record(), &packet, nullptr);
    if (packet != nullptr) bytes += packet->data.length;
  }
  SetCounters(state, bytes, frame, ProcessCpuMs() - cpuStart);
  info->destroyEncoder(handle);
}
BENCHMARK(BM_CAV1Plugin)->Iterations(kFrames)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void NoFree(void*, uint8_t*) {}

void BM_LibavcodecLibaom(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libaom-av1");
  if (codec == nullptr) {
    state.SkipWithError("libavcodec has no libaom-av1");
    return;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = kWidth;
  context->height = kHeight;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, kFrameRate};
  context->framerate = AVRational{kFrameRate, 1};
  context->gop_size = kFrameRate * kelvo::encoders::kKeyframeSeconds;
  context->keyint_min = 0;
  context->max_b_frames = 0;
  context->qmin = kQuantizer;
  context->qmax = kQuantizer;
  context->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
  context->color_primaries = AVCOL_PRI_BT709;
  context->color_trc = AVCOL_TRC_IEC61966_2_1;
  context->colorspace = AVCOL_SPC_SMPTE170M;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set_int(context->priv_data, "usage", 1, 0);  // real time
  av_opt_set_int(context->priv_data, "lag-in-frames", 0, 0);
  av_opt_set_int(context->priv_data, "crf", kQuantizer, 0);
  av_opt_set_int(context->priv_data, "row-mt", 1, 0);
  // Past the range of libavcodec's own option, as the plug-in sets it.
  av_opt_set(context->priv_data, "aom-params", "cpu-used=10:tune-content=screen", 0);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    state.SkipWithError("libaom-av1 did not open");
    return;
  }
  std::vector<AVFrame*> frames;
  for (const auto& picture : Pictures()) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kWidth;
    f->height = kHeight;
    const kelvo::FrameRecord& record = picture->record();
    for (int p = 0; p < 3; ++p) {
      f->data[p] = record.planar.planes[p];
      f->linesize[p] = record.planar.strides[p];
    }
    f->buf[0] = av_buffer_create(record.planar.planes[0], 1, &NoFree, nullptr, 0);
    frames.push_back(f);
  }
  AVPacket* packet = av_packet_alloc();
  int64_t bytes = 0;
  int frame = 0;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    AVFrame* f = frames[static_cast<size_t>(frame % kDistinctFrames)];
    f->pts = frame++;
    avcodec_send_frame(context, f);
    while (avcodec_receive_packet(context, packet) == 0) {
      bytes += packet->size;
      av_packet_unref(packet);
    }
  }
  avcodec_send_frame(context, nullptr);
  while (avcodec_receive_packet(context, packet) == 0) {
    bytes += packet->size;
    av_packet_unref(packet);
  }
  SetCounters(state, bytes, frame, ProcessCpuMs() - cpuStart);
  av_packet_free(&packet);
  for (AVFrame* f : frames) av_frame_free(&f);
  avcodec_free_context(&context);
}
BENCHMARK(BM_LibavcodecLibaom)
    ->Iterations(kFrames)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kelvo::com::OnProcessAttach();
  av_log_set_level(AV_LOG_WARNING);
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Pictures();
  kelvo::bench::MedianRatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_CAV1Plugin", "BM_LibavcodecLibaom"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
