// Doubles around the cursor capture stream: the host's "mice" stream, which
// hands out the cursor samples a test pushes (GetSample waits for one), and
// a muxer stream that keeps what is written to it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kelvo/interfaces.h"

namespace kelvo::test {

// One host cursor sample. The payload is 44 bytes; the shape bytes lie in
// a buffer of their own whose address the payload carries when there is a
// shape, or, for a host that keeps them together, right after the record.
struct HostCursorSample {
  uint64_t state = 0;
  int32_t event = 0;
  std::array<int32_t, 4> shapeFields{};
  std::vector<uint8_t> shape;             // empty: no new shape (null address)
  std::optional<int32_t> byteCount;       // the declared count, when not shape.size()
  std::optional<int32_t> lengthOverride;  // the declared payload length
  bool shapeAfterRecord = false;          // the shape bytes follow the 44 bytes in the payload
};

class CursorHostStream final : public ICaptureStreamEx, public ICaptureStreamControl {
 public:
  CursorHostStream() = default;

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return ++references_; }
  ULONG Release() noexcept override;

  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override;
  // Waits for a pushed sample; E_FAIL once stopped or ended.
  HRESULT GetSample(SampleRecord** sample) noexcept override;
  HRESULT ReleaseSample(SampleRecord* sample) noexcept override;
  HRESULT GetInfo(StreamInfo* info) noexcept override;
  HRESULT Control(uint32_t command, void* data) noexcept override;

  void Push(const HostCursorSample& cursorSample);
  // The next GetSample fails, as a stream that has ended.
  void End();
  // Waits until n samples have been given back; false after 10 s.
  bool WaitReleased(int n);

  int StartCalls() const { return startCalls_.load(); }
  std::vector<uint32_t> Controls() const;
  ULONG References() const { return references_.load(); }

 private:
  struct Pending {
    SampleRecord record{};
    std::vector<uint8_t> payload;
    std::vector<uint8_t> shape;  // the shape bytes kept apart from the payload
  };

  std::atomic<ULONG> references_{1};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Pending>> queue_;
  std::vector<std::unique_ptr<Pending>> out_;
  std::vector<uint32_t> controls_;
  bool ended_ = false;
  int released_ = 0;
  std::atomic<int> startCalls_{0};
};

// What the muxer stream received, with the shape bytes read through the
// address while the write was in progress.
struct WrittenCursor {
  int64_t presentationTime;
  int64_t decodeTime;
  int32_t length;
  int32_t capacity;
  int64_t extra;
  uint64_t state;
  int32_t event;
  std::array<int32_t, 4> shapeFields;
  int32_t byteCount;
  bool hasAddress;
  std::vector<uint8_t> shape;
};

class CursorMuxerStream final : public IMuxerStream {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG AddRef() noexcept override { return ++references_; }
  ULONG Release() noexcept override;
  HRESULT WriteSample(SampleRecord* sample, int64_t extra) noexcept override;
  HRESULT SetCodecHeader(const CodecHeader* /*header*/) noexcept override { return S_OK; }

  std::vector<WrittenCursor> Written() const;
  ULONG References() const { return references_.load(); }

 private:
  std::atomic<ULONG> references_{1};
  mutable std::mutex mutex_;
  std::vector<WrittenCursor> written_;
};

}  // namespace kelvo::test
