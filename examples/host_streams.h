// Two capture streams of the kind a host hands to the engine: a YV12 video
// source and a 16-bit stereo sine tone. Each is a component object that
// answers IUnknown and ICaptureStreamEx; the engine's worker threads call
// GetSample and ReleaseSample, any thread may call AddRef and Release.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <kelvo/kelvo.h>

namespace example {

// IUnknown for a stream that the host owns (it lives on the host's stack):
// the count is kept so that the host can check that the engine gave back
// every reference it took, but reaching 0 frees nothing.
class HostStream : public ICaptureStreamEx {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return ++references_; }
  ULONG Release() noexcept override { return --references_; }
  ULONG References() const { return references_.load(); }

  // Neither stream needs preparing; the engine calls both before it reads.
  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override { return S_OK; }

 private:
  std::atomic<ULONG> references_{1};  // the host's own
};

// Uncompressed YV12 frames: a bright bar that moves over grey. A YV12
// source at the recorded size goes to the encoder without conversion.
class PatternVideoStream final : public HostStream {
 public:
  PatternVideoStream(int32_t width, int32_t height);

  HRESULT GetSample(kelvo::SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(kelvo::SampleRecord* sample) noexcept override;
  HRESULT GetInfo(kelvo::StreamInfo* info) noexcept override;

  int FramesTaken() const { return taken_.load(); }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;  // Y, then V, then U: YV12's plane order
  kelvo::SampleRecord frame_{};
  std::atomic<int> taken_{0};
};

// Interleaved signed 16-bit PCM, 10 ms a packet, handed out once that much
// time has passed on the engine's clock and stamped with the time its first
// sample was "captured", as a real capture device would be.
class SineAudioStream final : public HostStream {
 public:
  SineAudioStream(int32_t sampleRate, int32_t channels, double frequencyHz);

  HRESULT GetSample(kelvo::SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(kelvo::SampleRecord* sample) noexcept override;
  HRESULT GetInfo(kelvo::StreamInfo* info) noexcept override;

  int64_t PacketsTaken() const { return nextPacket_.load(); }

 private:
  int32_t sampleRate_;
  int32_t channels_;
  double frequencyHz_;
  int32_t packetFrames_;
  uint64_t firstNs_ = 0;  // clock time of sample 0, set by the first GetSample
  std::atomic<int64_t> nextPacket_{0};
  std::vector<int16_t> samples_;
  kelvo::SampleRecord packet_{};
};

}  // namespace example
