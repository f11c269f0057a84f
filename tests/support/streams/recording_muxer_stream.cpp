/*
 * Stores what a muxer stream is given, payload and blob bytes included, so a test can inspect it
 * after the caller has reused its buffers. One mutex guards the lists, the counter and the keep
 * flag; writers copy first, then lock to append and signal the condition variable that
 * WaitForSamples sleeps on. Readers get copies of the lists, so they can iterate while writes go
 * on.
 */
#include "streams/recording_muxer_stream.h"

#include <chrono>

#include "kelvo/identifiers.h"

namespace kelvo::test {

namespace {

std::vector<uint8_t> BytesOf(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return {};
  return std::vector<uint8_t>(data, data + length);
}

// Planar frames carry plane pointers where packets carry their payload.
bool CarriesDataView(const SampleRecord& sample) {
  return !(sample.mediaType == kMediaTypeVideo && sample.formatKind == kFormatKindPlanar);
}

}  // namespace

HeaderCall CopyHeader(const CodecHeader* header) {
  HeaderCall call;
  call.present = header != nullptr;
  call.address = header;
  if (!header) return call;
  call.kind = header->kind;
  call.streamId = header->streamId;
  // A single header fills only blob1 and a pair fills both; for another kind the blob fields are
  // not read and both copies stay empty.
  if (header->kind == kCodecHeaderPair || header->kind == kCodecHeaderSingle) {
    call.blob1 = BytesOf(header->blob1, header->blob1Length);
  }
  if (header->kind == kCodecHeaderPair) call.blob2 = BytesOf(header->blob2, header->blob2Length);
  return call;
}

void* RecordingMuxerStream::FindInterface(REFIID iid) noexcept {
  // The cast matters because the class has several interface bases: a void* must already point at
  // the one the caller asked for.
  if (SameGuid(iid, IID_IUnknown)) return static_cast<IMuxerStream*>(this);
  if (SameGuid(iid, IID_IMuxerStreamProperty)) return static_cast<IMuxerStreamProperty*>(this);
  return nullptr;
}

void RecordingMuxerStream::SetKeepSamples(bool keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  keepSamples_ = keep;
}

HRESULT RecordingMuxerStream::WriteSample(SampleRecord* sample, int64_t extra) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With keeping off the sample is not even dereferenced, but counting and waking still happen,
    // so SampleCount and WaitForSamples go on working.
    if (!keepSamples_) {
      ++sampleCount_;
      changed_.notify_all();
      return S_OK;
    }
  }
  WrittenSample written;
  written.present = sample != nullptr;
  written.address = sample;
  written.extra = extra;
  if (sample) {
    written.record = *sample;
    written.presentationTime = sample->presentationTime;
    written.decodeTime = sample->decodeTime;
    written.duration = sample->duration;
    if (CarriesDataView(*sample)) written.payload = BytesOf(sample->data.payload, sample->data.length);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  samples_.push_back(std::move(written));
  ++sampleCount_;
  changed_.notify_all();
  return S_OK;
}

HRESULT RecordingMuxerStream::SetCodecHeader(const CodecHeader* header) noexcept {
  HeaderCall call = CopyHeader(header);
  std::lock_guard<std::mutex> lock(mutex_);
  // Read under the same lock as the append, so no sample can slip in between. After two writes it
  // is 2: the header came before the third sample.
  call.samplesBefore = sampleCount_;
  headers_.push_back(std::move(call));
  changed_.notify_all();
  return S_OK;
}

HRESULT RecordingMuxerStream::SetProperty(uint32_t /*id*/, const StreamProperty* /*record*/) noexcept { return S_OK; }

std::vector<WrittenSample> RecordingMuxerStream::Samples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

std::vector<HeaderCall> RecordingMuxerStream::Headers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return headers_;
}

size_t RecordingMuxerStream::SampleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sampleCount_;
}

bool RecordingMuxerStream::WaitForSamples(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is tested before sleeping too, so samples already written satisfy the wait at once;
  // false means the time ran out first.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sampleCount_ >= count; });
}

}  // namespace kelvo::test
