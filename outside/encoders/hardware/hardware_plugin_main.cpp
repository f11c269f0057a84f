// "HardwareEncoder.dll": one encoder-info record per hardware code, all
// served by the same functions, which learn the code at creation.
#include "hardware_encoder.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "libav_log_route.h"
#include "plugin_entry.h"

namespace {

using Entry = kelvo::encoders::PluginEntry<kelvo::encoders::HardwareEncoder>;

const kelvo::EncoderInfo kEncoders[] = {
    Entry::Info(kelvo::fourcc::kNvidiaH264),
    Entry::Info(kelvo::fourcc::kIntelH264),
    Entry::Info(kelvo::fourcc::kE264),
    Entry::Info(kelvo::fourcc::kCAMF),
    Entry::Info(kelvo::fourcc::kIXBX),
    Entry::Info(kelvo::fourcc::kAAVC),
    {},
};

}  // namespace

// libavcodec's messages (the encoder's statistics at its end among them) go to the log.
extern "C" __attribute__((visibility("default"))) const kelvo::EncoderInfo* GetEncoders(void) {
  kelvo::outside::RouteLibavLog();
  return kEncoders;
}
