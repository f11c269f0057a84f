// 'C264' encode time per 1920x1080 frame of screen content: the plug-in
// through its encoder-info record, libx264 driven directly with the very
// same settings, and libavcodec's libx264 encoder given the same preset,
// tune, quality, key-frame interval and thread count.
#include <string>

#include "encoder_bench.h"
#include "kelvo/identifiers.h"
#include "x264_settings.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using kelvo::bench::EncoderBenchSetup;

// Builds the plug-in's own x264 settings from the benchmark's parameters. Both the direct encoder
// and the libavcodec set-up call it, so a change in the plug-in's settings reaches both peers.
x264_param_t PluginX264Params() {
  x264_param_t params;
  kelvo::encoders::MakeX264Params(
      kelvo::encoders::ReadVideoSettings(kelvo::bench::BenchParams(kelvo::fourcc::kSoftwareH264).video, true), params);
  return params;
}

void X264Direct(benchmark::State& state, const EncoderBenchSetup& setup) {
  x264_param_t params = PluginX264Params();
  params.i_log_level = X264_LOG_WARNING;
  x264_t* encoder = x264_encoder_open(&params);
  x264_nal_t* nals = nullptr;
  int count = 0;
  // The stream headers are written before timing starts, and their bytes are not given to the
  // tally.
  x264_encoder_headers(encoder, &nals, &count);
  x264_picture_t out;
  kelvo::bench::EncodeTally tally;
  for (auto _ : state) {
    const int frame = tally.NextFrame();
    const kelvo::FrameRecord& record = kelvo::bench::BenchPicture(frame);
    x264_picture_t in;
    // Resets the picture, then points it straight at the record's planes. libx264 copies the
    // pixels during the encode call, so a picture local to one iteration is enough.
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int p = 0; p < 3; ++p) {
      in.img.plane[p] = record.planar.planes[p];
      in.img.i_stride[p] = record.planar.strides[p];
    }
    in.i_pts = frame;
    // The return value is the byte size of the output, which is 0 while libx264 is still holding
    // frames back.
    tally.AddBytes(x264_encoder_encode(encoder, &nals, &count, &in, &out));
  }
  // A null picture asks for the frames still held. This drain runs after the timed loop, so it
  // adds bytes to the tally but no time.
  while (x264_encoder_delayed_frames(encoder) > 0) {
    tally.AddBytes(x264_encoder_encode(encoder, &nals, &count, nullptr, &out));
  }
  tally.Report(state, setup);
  x264_encoder_close(encoder);
}

void ConfigureLibavcodecX264(AVCodecContext* context) {
  // The plug-in's threading and look-ahead, which bound its delay.
  const x264_param_t plugin = PluginX264Params();
  context->thread_count = plugin.i_threads;
  const std::string threading = "sync-lookahead=" + std::to_string(plugin.i_sync_lookahead) +
                                ":rc-lookahead=" + std::to_string(plugin.rc.i_lookahead);
  // libavcodec applies this string after preset and tune when it opens the encoder, so these
  // values win over what the preset would choose.
  av_opt_set(context->priv_data, "x264-params", threading.c_str(), 0);
  av_opt_set(context->priv_data, "preset", kelvo::encoders::kC264Preset, 0);
  av_opt_set(context->priv_data, "tune", kelvo::encoders::kC264Tune, 0);
  av_opt_set_double(context->priv_data, "crf", kelvo::encoders::kC264QualityFactor, 0);
  av_opt_set(context->priv_data, "profile", "high", 0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvo::bench;
  const PluginEncoder plugin{"C264Encoder.dll", kelvo::fourcc::kSoftwareH264, true};
  // The pairs at the end refer to benchmarks by name, so each string must match an entry in the
  // list above it.
  return RunEncoderBenchmarks(
      argc, argv, {.frames = 600, .repetitions = 5},
      {{"BM_C264Plugin", [plugin](auto& state, auto& setup) { EncodeThroughPlugin(state, setup, plugin); }},
       {"BM_X264Direct", &X264Direct},
       {"BM_LibavcodecX264",
        [](auto& state, auto& setup) { EncodeThroughLibavcodec(state, setup, "libx264", &ConfigureLibavcodecX264); }}},
      {{"BM_C264Plugin", "BM_X264Direct"}, {"BM_C264Plugin", "BM_LibavcodecX264"}});
}
