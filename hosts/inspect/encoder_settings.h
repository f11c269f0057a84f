// The settings an encoder wrote into its stream as text (libx264's and
// libx265's "options: ..." user-data message), boiled down to the rate
// control and key-frame choices a reader of a recording asks about.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelvo::inspect {

// "x264 core 164: rc=crf crf=23.0 keyint=90 bframes=0" for the first
// settings text found in the bytes (codec headers or a packet); empty when
// there is none.
std::string EncoderSettingsIn(std::span<const uint8_t> bytes);

}  // namespace kelvo::inspect
