// 'CAV1' encode cost per 1920x1080 frame of screen content at 30 fps: the
// plug-in through its encoder-info record, and libavcodec's libaom encoder
// (what the ffmpeg command line runs) given the plug-in's settings: the
// real-time usage at the fastest speed, no lag, row threads over the same
// thread count, screen-content tuning, constant quantizer 28 (the
// plug-in's default quality 23 on libaom's scale), a key frame every 3 s.
#include <algorithm>
#include <thread>

#include "encoder_bench.h"
#include "kelvo/identifiers.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// The plug-in's default: quality 23 of 51 on libaom's 0-63 scale.
constexpr int kQuantizer = 28;
constexpr unsigned kMostThreads = 8;

void ConfigureLibavcodecLibaom(AVCodecContext* context) {
  context->keyint_min = 0;
  context->qmin = kQuantizer;
  context->qmax = kQuantizer;
  context->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
  context->color_primaries = AVCOL_PRI_BT709;
  context->color_trc = AVCOL_TRC_IEC61966_2_1;
  context->colorspace = AVCOL_SPC_SMPTE170M;
  av_opt_set_int(context->priv_data, "usage", 1, 0);  // real time
  av_opt_set_int(context->priv_data, "lag-in-frames", 0, 0);
  av_opt_set_int(context->priv_data, "crf", kQuantizer, 0);
  av_opt_set_int(context->priv_data, "row-mt", 1, 0);
  // Past the range of libavcodec's own option, as the plug-in sets it.
  av_opt_set(context->priv_data, "aom-params", "cpu-used=10:tune-content=screen", 0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvo::bench;
  const PluginEncoder plugin{"CAV1Encoder.dll", kelvo::fourcc::kSoftwareAv1, false};
  return RunEncoderBenchmarks(
      argc, argv, {.frames = 90, .repetitions = 3, .cpuPerRecordedSecond = true},
      {{"BM_CAV1Plugin", [plugin](auto& state, auto& setup) { EncodeThroughPlugin(state, setup, plugin); }},
       {"BM_LibavcodecLibaom",
        [](auto& state, auto& setup) {
          EncodeThroughLibavcodec(state, setup, "libaom-av1", &ConfigureLibavcodecLibaom);
        }}},
      {{"BM_CAV1Plugin", "BM_LibavcodecLibaom"}});
}
