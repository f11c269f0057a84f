// "C264Encoder.dll": the encoder-info table of the software H.264 encoder.
#include "c264_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "plugin_entry.h"

namespace {

using Entry = kelvo::encoders::PluginEntry<kelvo::encoders::C264Encoder>;

const kelvo::EncoderInfo kEncoders[] = {Entry::Info(kelvo::fourcc::kSoftwareH264), {}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kelvo::EncoderInfo* GetEncoders(void) { return kEncoders; }
