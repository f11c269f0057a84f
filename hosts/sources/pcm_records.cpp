/*
 * Fills the engine's audio records from PCM values, turning frame counts into bytes and times into
 * units of 100 ns.
 */
#include "pcm_records.h"

#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::host {

void DescribePcmStream(StreamInfo& info, int sampleRate, int channels) {
  std::memset(&info, 0, sizeof info);
  info.streamType = kStreamTypeAudio;
  info.fourcc = MakeFourcc("PCM ");
  info.audioValue1 = sampleRate;
  info.audioValue2 = channels;
}

void FillPcmPacket(SampleRecord& record, int16_t* samples, int64_t frames, int channels, int sampleRate,
                   uint64_t firstNs) {
  std::memset(&record, 0, sizeof record);
  record.data.payload = reinterpret_cast<uint8_t*>(samples);
  // 480 stereo frames take 480 * 2 * 2 = 1920 bytes.
  record.data.length = static_cast<int32_t>(frames * channels * static_cast<int64_t>(sizeof(int16_t)));
  record.presentationTime = static_cast<int64_t>(firstNs / 100);
  record.decodeTime = record.presentationTime;
  // 480 frames at 48000 Hz last 480 * 10000000 / 48000 = 100000 units, or 10 ms.
  record.duration = static_cast<int32_t>(frames * 10000000 / sampleRate);
}

}  // namespace kelvo::host
