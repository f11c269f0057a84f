/*
 * Builds the settings heads the filter tests start from and turns short texts and packet payloads
 * into numbers to compare. The functions keep no state, and a head's unset fields stay zero.
 */
#include "filter_rig.h"

#include <cstring>

#include "platform/system_clock.h"
#include "runtime/clock.h"

namespace kelvo::test {

SettingsHead VideoHead(uint32_t fourcc, int32_t width, int32_t height, double frameRate) {
  SettingsHead head{};
  head.streamType = kStreamTypeVideo;
  head.fourcc = fourcc;
  head.width = width;
  head.height = height;
  head.frameRate = frameRate;
  // A fixed value that tests recognise as the unadjusted bit rate.
  head.bitRate = 4000;
  return head;
}

SettingsHead AudioHead(uint32_t fourcc) {
  SettingsHead head{};
  head.streamType = kStreamTypeAudio;
  head.fourcc = fourcc;
  return head;
}

void SleepMs(uint32_t milliseconds) { platform::SleepMilliseconds(milliseconds); }

int64_t PayloadTime(const WrittenSample& sample) {
  int64_t time = -1;
  // Copied with memcpy because payload bytes need not be aligned for an int64_t; a payload under 8
  // bytes leaves -1.
  if (sample.payload.size() >= sizeof time) std::memcpy(&time, sample.payload.data(), sizeof time);
  return time;
}

uint32_t Code(const char* text) {
  uint32_t code = 0;
  // The first character goes into the lowest byte, so "C264" gives 0x34363243. The cast to uint8_t
  // stops a negative char from filling the higher bytes.
  for (int i = 0; i < 4 && text[i]; ++i) code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return code;
}

}  // namespace kelvo::test
