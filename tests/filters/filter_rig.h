// What the filter tests share: settings heads for each stream type, taking
// the first reference of a new filter, and waiting for a condition with a
// bound that holds on a loaded machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/com_ptr.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "streams/recording_muxer_stream.h"
#include "support/wait_until.h"

namespace kelvo::test {

SettingsHead VideoHead(uint32_t fourcc, int32_t width, int32_t height, double frameRate);
SettingsHead AudioHead(uint32_t fourcc);

// The creator's first reference, taken through the IEncodeFilter part.
template <typename Filter>
ComPtr<IEncodeFilter> TakeFirstReference(Filter* filter) {
  return ComPtr<IEncodeFilter>(static_cast<IEncodeFilter*>(filter));
}

void SleepMs(uint32_t milliseconds);

// The input time that an encoder double's packet stands for: its 8-byte
// payload; -1 without one.
int64_t PayloadTime(const WrittenSample& sample);

// The FOURCC of four characters ("C264").
uint32_t Code(const char* text);

}  // namespace kelvo::test
