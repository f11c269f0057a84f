// 'C265' encode cost per 1920x1080 frame of screen content: the plug-in
// through its encoder-info record, libx265 driven directly with the very
// same settings, and libavcodec's libx265 encoder given the same preset,
// tune and x265 parameters. Frames are drawn before timing; each encoder
// gets the same sequence.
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
#include "x265_settings.h"

namespace {

using kelvo::test::ScreenPicture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameRate = 30.0;
constexpr int kDistinctFrames = 12;
constexpr int kFrames = 150;
constexpr int kRepetitions = 3;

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

// CPU time of the whole process, libx265's threads included.
double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void SetCounters(benchmark::State& state, int64_t bytes, int frames, double cpuMs) {
  state.counters["kbit_per_frame"] = static_cast<double>(bytes) * 8.0 / 1000.0 / static_cast<double>(frames);
  state.counters["cpu_ms_per_frame"] = cpuMs / static_cast<double>(frames);
}

kelvo::EncoderParams Params() {
  kelvo::EncoderParams params{};
  params.video.fourcc = kelvo::fourcc::kSoftwareHevc;
  params.video.width = kWidth;
  params.video.height = kHeight;
  params.video.frameRate = kFrameRate;
  return params;
}

kelvo::encoders::VideoSettings Settings() { return kelvo::encoders::ReadVideoSettings(Params().video, true); }

void BM_C265Plugin(benchmark::State& state) {
  static const kelvo::test::PluginLibrary library("C265Encoder.dll");
  const kelvo::EncoderInfo* info = library.Find(kelvo::fourcc::kSoftwareHevc);
  if (info == nullptr) {
    state.SkipWithError("C265Encoder.dll not found");
    return;
  }
  const kelvo::EncoderParams params = Params();
  void* handle = info->createEncoder(kelvo::fourcc::kSoftwareHevc, &params);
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
BENCHMARK(BM_C265Plugin)->Iterations(kFrames)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_X265Direct(benchmark::State& state) {
  x265_param* params = x265_param_alloc();
  kelvo::encoders::MakeX265Params(Settings(), *params);
  x265_encoder* encoder = x265_encoder_open(params);
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  x265_encoder_headers(encoder, &nals, &count);
  int64_t bytes = 0;
  int frame = 0;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    const kelvo::FrameRecord& record = Pictures()[static_cast<size_t>(frame % kDistinctFrames)]->record();
    x265_picture in;
    x265_picture_init(params, &in);
    for (int p = 0; p < 3; ++p) {
      in.planes[p] = record.planar.planes[p];
      in.stride[p] = record.planar.strides[p];
    }
    in.pts = frame++;
    x265_encoder_encode(encoder, &nals, &count, &in, nullptr);
    for (uint32_t i = 0; i < count; ++i) bytes += nals[i].sizeBytes;
  }
  SetCounters(state, bytes, frame, ProcessCpuMs() - cpuStart);
  x265_encoder_close(encoder);
  x265_param_free(params);
}
BENCHMARK(BM_X265Direct)->Iterations(kFrames)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void NoFree(void*, uint8_t*) {}

void BM_LibavcodecX265(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
  if (codec == nullptr) {
    state.SkipWithError("libavcodec has no libx265");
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
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(context->priv_data, "preset", kelvo::encoders::kC265Preset, 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set_double(context->priv_data, "crf", kelvo::encoders::kC265QualityFactor, 0);
  // The rest of the plug-in's settings, by their libx265 names.
  av_opt_set(context->priv_data, "x265-params",
             "bframes=0:rc-lookahead=0:lookahead-slices=0:frame-threads=1:wpp=1:keyint=90:min-keyint=1:"
             "open-gop=0:repeat-headers=0:info=1:colorprim=1:transfer=13:colormatrix=6:log-level=warning",
             0);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    state.SkipWithError("libx265 did not open");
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
BENCHMARK(BM_LibavcodecX265)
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
      {{"BM_C265Plugin", "BM_X265Direct"}, {"BM_C265Plugin", "BM_LibavcodecX265"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
