/*
 * Plays both ends of a cursor capture path for tests: a source that blocks its reader until a
 * sample is pushed, and a sink that records what is written to it. Push packs a sample into a
 * 44-byte record at fixed offsets and WriteSample unpacks the same offsets, so the two must change
 * together. A sample moves from queue_ to out_ in GetSample and is freed in ReleaseSample. In the
 * source, one condition variable wakes both the waiting reader and WaitReleased.
 */
#include "cursor_doubles.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::test {

namespace {

// Copies bytewise because the record keeps an 8-byte address at offset 36, which is not aligned
// for a pointer. The caller keeps offset + size within the buffer.
void Put(std::vector<uint8_t>& bytes, size_t offset, const void* value, size_t size) {
  std::memcpy(bytes.data() + offset, value, size);
}

template <typename T>
T Get(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

HRESULT CursorHostStream::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown shares the ICaptureStreamEx pointer, so repeated queries for it give the same
  // address, as COM identity requires.
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_ICaptureStreamEx)) {
    *out = static_cast<ICaptureStreamEx*>(this);
  } else if (SameGuid(iid, IID_ICaptureStreamControl)) {
    *out = static_cast<ICaptureStreamControl*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CursorHostStream::Release() noexcept {
  // Kept in a local because the members are gone once the object deletes itself.
  const ULONG remaining = --references_;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT CursorHostStream::Start() noexcept {
  ++startCalls_;
  return S_OK;
}

HRESULT CursorHostStream::GetSample(SampleRecord** sample) noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return ended_ || !queue_.empty(); });
  *sample = nullptr;
  // Tested before the queue is used, so samples still queued when the stream ends are not
  // delivered.
  if (ended_) return E_FAIL;
  // Moving the unique_ptr leaves the Pending where it is, so the addresses held in its record and
  // payload stay valid until ReleaseSample.
  out_.push_back(std::move(queue_.front()));
  queue_.pop_front();
  *sample = &out_.back()->record;
  return S_OK;
}

HRESULT CursorHostStream::ReleaseSample(SampleRecord* sample) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sample) return S_OK;
  const auto found = std::find_if(out_.begin(), out_.end(), [&](const auto& p) { return &p->record == sample; });
  // Null and unknown pointers also return S_OK but do not count towards WaitReleased.
  if (found != out_.end()) {
    // The host reuses its buffers.
    std::memset((*found)->payload.data(), 0xDD, (*found)->payload.size());
    std::fill((*found)->shape.begin(), (*found)->shape.end(), uint8_t{0xDD});
    out_.erase(found);
    ++released_;
    changed_.notify_all();
  }
  return S_OK;
}

HRESULT CursorHostStream::GetInfo(StreamInfo* info) noexcept {
  *info = StreamInfo{};
  info->streamType = kStreamTypeExtraData;
  info->fourcc = fourcc::kMouse;
  return S_OK;
}

HRESULT CursorHostStream::Control(uint32_t command, void* /*data*/) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  controls_.push_back(command);
  if (command == control::kStopDelivering) {
    ended_ = true;
    changed_.notify_all();
  }
  return S_OK;
}

void CursorHostStream::Push(const HostCursorSample& cursorSample) {
  auto pending = std::make_unique<Pending>();
  std::vector<uint8_t>& bytes = pending->payload;
  const bool together = cursorSample.shapeAfterRecord;
  // Sized once, in full: growing the buffer later could move it and leave the stored addresses
  // dangling. A 16-byte shape kept together gives 60 bytes, with the address pointing at byte 44.
  bytes.assign(44 + (together ? cursorSample.shape.size() : 0), 0);
  Put(bytes, 0, &cursorSample.state, 8);
  Put(bytes, 8, &cursorSample.event, 4);
  Put(bytes, 16, cursorSample.shapeFields.data(), 16);
  // byteCount and lengthOverride change only the declared numbers; the buffers keep their real
  // sizes.
  const int32_t count = cursorSample.byteCount.value_or(static_cast<int32_t>(cursorSample.shape.size()));
  Put(bytes, 32, &count, 4);
  const uint8_t* address = nullptr;
  if (!cursorSample.shape.empty() && together) {
    std::copy(cursorSample.shape.begin(), cursorSample.shape.end(), bytes.begin() + 44);
    address = bytes.data() + 44;
  } else if (!cursorSample.shape.empty()) {
    pending->shape = cursorSample.shape;
    address = pending->shape.data();
  }
  Put(bytes, 36, &address, 8);
  pending->record.data.payload = bytes.data();
  pending->record.data.length = cursorSample.lengthOverride.value_or(static_cast<int32_t>(bytes.size()));
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(pending));
  changed_.notify_all();
}

void CursorHostStream::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

bool CursorHostStream::WaitReleased(int n) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_ >= n; });
}

std::vector<uint32_t> CursorHostStream::Controls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_;
}

HRESULT CursorMuxerStream::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!SameGuid(iid, IID_IUnknown)) return E_NOINTERFACE;
  *out = static_cast<IUnknown*>(this);
  AddRef();
  return S_OK;
}

ULONG CursorMuxerStream::Release() noexcept {
  const ULONG remaining = --references_;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT CursorMuxerStream::WriteSample(SampleRecord* sample, int64_t extra) noexcept {
  // The offsets are read whatever length the sample declares, so the payload must really hold 44
  // bytes.
  const uint8_t* payload = sample->data.payload;
  WrittenCursor written{};
  written.presentationTime = sample->presentationTime;
  written.decodeTime = sample->decodeTime;
  written.length = sample->data.length;
  written.capacity = sample->data.capacity;
  written.extra = extra;
  written.state = Get<uint64_t>(payload, 0);
  written.event = Get<int32_t>(payload, 8);
  std::memcpy(written.shapeFields.data(), payload + 16, 16);
  written.byteCount = Get<int32_t>(payload, 32);
  const auto* address = Get<const uint8_t*>(payload, 36);
  written.hasAddress = address != nullptr;
  // Copied during the call because the source frees the shape on ReleaseSample. A zero or negative
  // count leaves shape empty while hasAddress still reports the address.
  if (address && written.byteCount > 0) written.shape.assign(address, address + written.byteCount);
  std::lock_guard<std::mutex> lock(mutex_);
  written_.push_back(std::move(written));
  return S_OK;
}

std::vector<WrittenCursor> CursorMuxerStream::Written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

}  // namespace kelvo::test
