// "C265Encoder.dll": the encoder-info table of the software HEVC encoder.
#include "c265_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "plugin_entry.h"

namespace {

using Entry = kelvo::encoders::PluginEntry<kelvo::encoders::C265Encoder>;

const kelvo::EncoderInfo kEncoders[] = {Entry::Info(kelvo::fourcc::kSoftwareHevc), {}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kelvo::EncoderInfo* GetEncoders(void) { return kEncoders; }
