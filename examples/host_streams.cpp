#include "host_streams.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine_platform.h"

namespace example {

HRESULT HostStream::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (kelvo::SameGuid(iid, kelvo::IID_IUnknown) || kelvo::SameGuid(iid, kelvo::IID_ICaptureStreamEx)) {
    *out = static_cast<ICaptureStreamEx*>(this);
    AddRef();  // every pointer handed out carries a reference
    return S_OK;
  }
  // ICaptureStreamControl and ICaptureStreamProperty are optional: without
  // them the engine sends no commands and takes the stream id as 0.
  *out = nullptr;
  return E_NOINTERFACE;
}

// ---- Video -----------------------------------------------------------------

PatternVideoStream::PatternVideoStream(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 3 / 2, 128) {
  frame_.mediaType = kelvo::kMediaTypeVideo;
  frame_.formatKind = kelvo::kFormatKindPlanar;
  kelvo::PlanarView& planar = frame_.planar;
  planar.width = width;
  planar.height = height;
  // planes[] are always Y, U (Cb), V (Cr); YV12 stores V before U in memory.
  planar.planes[0] = pixels_.data();
  planar.planes[2] = planar.planes[0] + static_cast<ptrdiff_t>(width) * height;
  planar.planes[1] = planar.planes[2] + static_cast<ptrdiff_t>(width) * height / 4;
  planar.strides[0] = width;
  planar.strides[1] = planar.strides[2] = width / 2;
}

// The video filter calls this once per frame interval from its worker
// thread and stamps the frame itself: the source leaves the times alone.
HRESULT PatternVideoStream::GetSample(kelvo::SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  uint8_t* luma = frame_.planar.planes[0];
  std::memset(luma, 128, static_cast<size_t>(width_) * height_);
  const int32_t column = (taken_.load() * 4) % (width_ - 4);
  for (int32_t row = 0; row < height_; ++row) std::memset(luma + static_cast<ptrdiff_t>(row) * width_ + column, 235, 4);
  ++taken_;
  *sample = &frame_;
  return S_OK;
}

// The frame is the stream's own buffer: nothing to free.
HRESULT PatternVideoStream::ReleaseSample(kelvo::SampleRecord*) noexcept { return S_OK; }

HRESULT PatternVideoStream::GetInfo(kelvo::StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  *info = kelvo::StreamInfo{};
  info->streamType = kelvo::kStreamTypeVideo;
  info->fourcc = kelvo::fourcc::kYV12;
  info->width = info->referenceWidth = width_;
  info->height = info->referenceHeight = height_;
  return S_OK;
}

// ---- Audio -----------------------------------------------------------------

SineAudioStream::SineAudioStream(int32_t sampleRate, int32_t channels, double frequencyHz)
    : sampleRate_(sampleRate),
      channels_(channels),
      frequencyHz_(frequencyHz),
      packetFrames_(sampleRate / 100),
      samples_(static_cast<size_t>(packetFrames_) * channels) {}

// Called in a loop by the audio filter's worker; a null sample with S_OK
// means "nothing yet" and the worker tries again 1 ms later.
HRESULT SineAudioStream::GetSample(kelvo::SampleRecord** sample) noexcept {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  const uint64_t now = EngineClockNanoseconds();
  if (firstNs_ == 0) firstNs_ = now;
  const int64_t first = nextPacket_.load() * packetFrames_;  // index of the packet's first frame
  const auto nsAt = [&](int64_t frame) { return firstNs_ + static_cast<uint64_t>(frame * 1000000000 / sampleRate_); };
  if (now < nsAt(first + packetFrames_)) return S_OK;  // not "captured" yet
  for (int32_t i = 0; i < packetFrames_; ++i) {
    const double phase = 2.0 * std::numbers::pi * frequencyHz_ * static_cast<double>(first + i) / sampleRate_;
    const auto value = static_cast<int16_t>(8000.0 * std::sin(phase));
    for (int32_t c = 0; c < channels_; ++c) samples_[static_cast<size_t>(i) * channels_ + c] = value;
  }
  packet_ = kelvo::SampleRecord{};
  packet_.data.payload = reinterpret_cast<uint8_t*>(samples_.data());
  packet_.data.length = packetFrames_ * channels_ * static_cast<int32_t>(sizeof(int16_t));
  // 100-ns units of the engine's clock; the filter re-stamps against the
  // recording's start and drops packets taken before it.
  packet_.presentationTime = static_cast<int64_t>(nsAt(first) / 100);
  packet_.decodeTime = packet_.presentationTime;
  packet_.duration = static_cast<int32_t>(int64_t{packetFrames_} * 10000000 / sampleRate_);
  ++nextPacket_;
  *sample = &packet_;
  return S_OK;
}

// The filter is done with the samples once this returns; the buffer is
// reused for the next packet.
HRESULT SineAudioStream::ReleaseSample(kelvo::SampleRecord*) noexcept { return S_OK; }

HRESULT SineAudioStream::GetInfo(kelvo::StreamInfo* info) noexcept {
  if (!info) return E_POINTER;
  *info = kelvo::StreamInfo{};
  info->streamType = kelvo::kStreamTypeAudio;
  info->fourcc = kelvo::fourcc::kPcm;
  info->audioValue1 = sampleRate_;  // samples per second
  info->audioValue2 = channels_;
  return S_OK;
}

}  // namespace example
