// "CAV1Encoder.dll": the encoder-info table of the software AV1 encoder.
#include "cav1_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "plugin_entry.h"

namespace {

using Entry = kelvo::encoders::PluginEntry<kelvo::encoders::CAV1Encoder>;

const kelvo::EncoderInfo kEncoders[] = {Entry::Info(kelvo::fourcc::kSoftwareAv1), {}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kelvo::EncoderInfo* GetEncoders(void) { return kEncoders; }
