// 'C265' encode cost per 1920x1080 frame of screen content: the plug-in
// through its encoder-info record, libx265 driven directly with the very
// same settings, and libavcodec's libx265 encoder given the same preset,
// tune and x265 parameters.
#include "encoder_bench.h"
#include "kelvo/identifiers.h"
#include "x265_settings.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using kelvo::bench::EncoderBenchSetup;

// Opens one encoder for the whole run and times only the per-frame work. The parameter block stays
// alive throughout, because each picture is initialised from it.
void X265Direct(benchmark::State& state, const EncoderBenchSetup& setup) {
  x265_param* params = x265_param_alloc();
  kelvo::encoders::MakeX265Params(
      kelvo::encoders::ReadVideoSettings(kelvo::bench::BenchParams(kelvo::fourcc::kSoftwareHevc).video, true), *params);
  x265_encoder* encoder = x265_encoder_open(params);
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  // Headers are produced outside the timed loop and their size is not tallied.
  x265_encoder_headers(encoder, &nals, &count);
  kelvo::bench::EncodeTally tally;
  for (auto _ : state) {
    const int frame = tally.NextFrame();
    const kelvo::FrameRecord& record = kelvo::bench::BenchPicture(frame);
    x265_picture in;
    // Takes bit depth and colour space from the encoder's parameters, which leaves only planes,
    // strides and timestamp to fill in.
    x265_picture_init(params, &in);
    for (int p = 0; p < 3; ++p) {
      in.planes[p] = record.planar.planes[p];
      in.stride[p] = record.planar.strides[p];
    }
    in.pts = frame;
    x265_encoder_encode(encoder, &nals, &count, &in, nullptr);
    // Unlike libx264, the encode call does not return a byte count, so the sizes of the NAL units
    // are summed. With a count of 0 nothing is added.
    for (uint32_t i = 0; i < count; ++i) tally.AddBytes(nals[i].sizeBytes);
  }
  tally.Report(state, setup);
  x265_encoder_close(encoder);
  x265_param_free(params);
}

// The x265 parameter string is a literal and does not follow MakeX265Params, so a change to the
// plug-in's settings has to be repeated here by hand or the comparison stops being like for like.
void ConfigureLibavcodecX265(AVCodecContext* context) {
  av_opt_set(context->priv_data, "preset", kelvo::encoders::kC265Preset, 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set_double(context->priv_data, "crf", kelvo::encoders::kC265QualityFactor, 0);
  // The rest of the plug-in's settings, by their libx265 names.
  av_opt_set(context->priv_data, "x265-params",
             "bframes=0:rc-lookahead=0:lookahead-slices=0:frame-threads=1:wpp=1:keyint=90:min-keyint=1:"
             "open-gop=0:repeat-headers=0:info=1:colorprim=1:transfer=13:colormatrix=6:log-level=warning",
             0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvo::bench;
  const PluginEncoder plugin{"C265Encoder.dll", kelvo::fourcc::kSoftwareHevc, false};
  // Both ratio pairs have the plug-in first, and their names must match the entries in the
  // benchmark list.
  return RunEncoderBenchmarks(
      argc, argv, {.frames = 150, .repetitions = 3},
      {{"BM_C265Plugin", [plugin](auto& state, auto& setup) { EncodeThroughPlugin(state, setup, plugin); }},
       {"BM_X265Direct", &X265Direct},
       {"BM_LibavcodecX265",
        [](auto& state, auto& setup) { EncodeThroughLibavcodec(state, setup, "libx265", &ConfigureLibavcodecX265); }}},
      {{"BM_C265Plugin", "BM_X265Direct"}, {"BM_C265Plugin", "BM_LibavcodecX265"}});
}
