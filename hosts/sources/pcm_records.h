// The records that a host stream of interleaved signed 16-bit samples
// hands the engine: its stream information and one packet.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::host {

void DescribePcmStream(StreamInfo& info, int sampleRate, int channels);

// A packet of frames whose first sample was taken at firstNs of the
// engine's clock; the samples stay the caller's.
void FillPcmPacket(SampleRecord& record, int16_t* samples, int64_t frames, int channels, int sampleRate,
                   uint64_t firstNs);

}  // namespace kelvo::host
