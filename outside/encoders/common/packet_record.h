// The sample record through which an encoder hands out one packet. The
// payload stays the encoder's until its next call on the same handle.
#pragma once

#include <cstdint>

#include "kelvo/records.h"

namespace kelvo::encoders {

// A zero-filled record with times not set, pointing at the bytes.
// mediaType is the stream type of the packet (2 video, 3 audio).
void SetPacket(SampleRecord& record, int32_t mediaType, uint8_t* payload, int32_t length) noexcept;

}  // namespace kelvo::encoders
