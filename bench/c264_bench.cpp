// 'C264' encode time per 1920x1080 frame of screen content: the plug-in
// through its encoder-info record, libx264 driven directly with the very
// same settings, and libavcodec's libx264 encoder given the same preset,
// tune, quality, key-frame interval and thread count. Frames are drawn
// before timing; each encoder gets the same sequence.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/module_state.h"
#include "kelvo/identifiers.h"
#include "median_ratio_reporter.h"
#include "plugin_library.h"
#include "screen_picture.h"
#include "x264_settings.h"

namespace {

using kelvo::test::ScreenPicture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameRate = 30.0;
constexpr int kDistinctFrames = 12;
constexpr int kFrames = 600;
constexpr int kRepetitions = 5;

// Pictures drawn once; frame i of a run is picture i % kDistinctFrames.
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

// CPU time of the whole process, libx264's threads included: less
// disturbed by other load than wall time.
double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Per-frame figures of one run: compressed size and process CPU time.
void SetCounters(benchmark::State& state, int64_t bytes, int frames, double cpuMs) {
  state.counters["kbit_per_frame"] = static_cast<double>(bytes) * 8.0 / 1000.0 / static_cast<double>(frames);
  state.counters["cpu_ms_per_frame"] = cpuMs / static_cast<double>(frames);
}

kelvo::EncoderParams Params() {
  kelvo::EncoderParams params{};
  params.video.fourcc = kelvo::fourcc::kSoftwareH264;
  params.video.width = kWidth;
  params.video.height = kHeight;
  params.video.frameRate = kFrameRate;
  return params;
}

void BM_C264Plugin(benchmark::State& state) {
  static const kelvo::test::PluginLibrary library("C264Encoder.dll");
  const kelvo::EncoderInfo* info = library.Find(kelvo::fourcc::kSoftwareH264);
  if (info == nullptr) {
    state.SkipWithError("C264Encoder.dll not found");
    return;
  }
  const kelvo::EncoderParams params = Params();
  void* handle = info->createEncoder(kelvo::fourcc::kSoftwareH264, &params);
  int64_t bytes = 0;
  int frame = 0;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    kelvo::SampleRecord* packet = nullptr;
    info->encodeSample(handle, &Pictures()[static_cast<size_t>(frame++ % kDistinctFrames)]->record(), &packet, nullptr);
    if (packet != nullptr) bytes += packet->data.length;
  }
  for (kelvo::SampleRecord* packet = nullptr;;) {
    info->encodeSample(handle, nullptr, &packet, nullptr);
    if (packet == nullptr) break;
    bytes += packet->data.length;
  }
  SetCounters(state, bytes, frame, ProcessCpuMs() - cpuStart);
  info->destroyEncoder(handle);
}
BENCHMARK(BM_C264Plugin)->Iterations(kFrames)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_X264Direct(benchmark::State& state) {
  kelvo::encoders::VideoSettings settings = kelvo::encoders::ReadVideoSettings(Params().video, true);
  x264_param_t params;
  kelvo::encoders::MakeX264Params(settings, params);
  params.i_log_level = X264_LOG_WARNING;
  x264_t* encoder = x264_encoder_open(&params);
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_encoder_headers(encoder, &nals, &count);
  int64_t bytes = 0;
  int frame = 0;
  x264_picture_t out;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    const kelvo::FrameRecord& record = Pictures()[static_cast<size_t>(frame % kDistinctFrames)]->record();
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int p = 0; p < 3; ++p) {
      in.img.plane[p] = record.planar.planes[p];
      in.img.i_stride[p] = record.planar.strides[p];
    }
    in.i_pts = frame++;
    bytes += x264_encoder_encode(encoder, &nals, &count, &in, &out);
  }
  while (x264_encoder_delayed_frames(encoder) > 0) bytes += x264_encoder_encode(encoder, &nals, &count, nullptr, &out);
  SetCounters(state, bytes, frame, ProcessCpuMs() - cpuStart);
  x264_encoder_close(encoder);
}
BENCHMARK(BM_X264Direct)->Iterations(kFrames)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void NoFree(void*, uint8_t*) {}

void BM_LibavcodecX264(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    state.SkipWithError("libavcodec has no libx264");
    return;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = kWidth;
  context->height = kHeight;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, static_cast<int>(kFrameRate)};
  context->framerate = AVRational{static_cast<int>(kFrameRate), 1};
  context->gop_size = static_cast<int>(kFrameRate) * kelvo::encoders::kKeyframeSeconds;
  context->max_b_frames = 0;
  // The plug-in's threading and look-ahead, which bound its delay.
  x264_param_t plugin;
  kelvo::encoders::MakeX264Params(kelvo::encoders::ReadVideoSettings(Params().video, true), plugin);
  context->thread_count = plugin.i_threads;
  const std::string threading = "sync-lookahead=" + std::to_string(plugin.i_sync_lookahead) +
                                ":rc-lookahead=" + std::to_string(plugin.rc.i_lookahead);
  av_opt_set(context->priv_data, "x264-params", threading.c_str(), 0);
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(context->priv_data, "preset", kelvo::encoders::kC264Preset, 0);
  av_opt_set(context->priv_data, "tune", kelvo::encoders::kC264Tune, 0);
  av_opt_set_double(context->priv_data, "crf", kelvo::encoders::kC264QualityFactor, 0);
  av_opt_set(context->priv_data, "profile", "high", 0);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    state.SkipWithError("libx264 did not open");
    return;
  }
  // Frames that reference the pictures without a copy, as the plug-in does.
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
BENCHMARK(BM_LibavcodecX264)
    ->Iterations(kFrames)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kelvo::com::OnProcessAttach();
  av_log_set_level(AV_LOG_WARNING);  // no per-run statistics from libavcodec's libx264
  // Repetitions of the three encoders take turns unless told otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Pictures();
  kelvo::bench::MedianRatioReporter reporter(
      {{"BM_C264Plugin", "BM_X264Direct"}, {"BM_C264Plugin", "BM_LibavcodecX264"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
