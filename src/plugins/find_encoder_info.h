// Finding the encoder for a FOURCC in the encoder plug-in libraries that
// the configuration file lists. Nothing is cached: every call reads the
// configuration and loads the libraries again.
#pragma once

#include <cstdint>

#include "kelvo/encoder_plugin.h"

namespace kelvo::plugins {

// The record of the last library in configuration order that offers the
// key, or null. The record stays the plug-in's; its library stays loaded.
const EncoderInfo* FindEncoderInfo(uint32_t fourcc) noexcept;

}  // namespace kelvo::plugins
