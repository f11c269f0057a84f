// A muxer stream double that copies everything it is given, from any
// thread: every written sample (the record, its times, its data payload,
// the extra value), every codec header handed over (kind, stream id, both
// blobs, and how many samples came before it) and every property set.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "streams/double_unknown.h"

namespace kelvo::test {

struct WrittenSample {
  bool present = false;  // false: WriteSample got null
  const SampleRecord* address = nullptr;
  SampleRecord record{};  // the record as it was during the call
  int64_t presentationTime = 0;
  int64_t decodeTime = 0;
  int32_t duration = 0;
  int64_t extra = 0;
  std::vector<uint8_t> payload;  // data view bytes (not for planar frames)
};

struct HeaderCall {
  bool present = false;  // false: SetCodecHeader got null
  const CodecHeader* address = nullptr;
  int32_t kind = 0;
  int32_t streamId = 0;
  std::vector<uint8_t> blob1;
  std::vector<uint8_t> blob2;
  size_t samplesBefore = 0;  // samples written before this call
};

// The copy of a codec header record that a muxer keeps.
HeaderCall CopyHeader(const CodecHeader* header);

class RecordingMuxerStream final : public DoubleUnknown, public IMuxerStream, public IMuxerStreamProperty {
 public:
  KELVO_DOUBLE_IUNKNOWN

  HRESULT WriteSample(SampleRecord* sample, int64_t extra) noexcept override;
  HRESULT SetCodecHeader(const CodecHeader* header) noexcept override;
  HRESULT SetProperty(uint32_t id, const StreamProperty* record) noexcept override;

  // false: samples are only counted (long benchmark runs).
  void SetKeepSamples(bool keep);

  std::vector<WrittenSample> Samples() const;
  std::vector<HeaderCall> Headers() const;
  // Every sample written, kept or not.
  size_t SampleCount() const;
  // Waits until at least count samples have been written.
  bool WaitForSamples(size_t count, uint32_t timeoutMs);

 protected:
  void* FindInterface(REFIID iid) noexcept override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WrittenSample> samples_;
  bool keepSamples_ = true;
  size_t sampleCount_ = 0;
  std::vector<HeaderCall> headers_;
};

}  // namespace kelvo::test
