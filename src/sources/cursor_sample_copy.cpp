/*
 * Keeps one private cursor sample that Take refreshes and WriteTo sends out with a new time stamp.
 * Several samples may arrive between two writes, so a nonzero event and a shape are held across
 * later calls to Take until WriteTo has passed them on. The shape bytes sit in a buffer of their
 * own, and the payload carries their address. Nothing here locks: Take and WriteTo work on the
 * same buffers, so the caller must keep them apart.
 */
#include "sources/cursor_sample_copy.h"

#include <cstring>
#include <new>

#include "adapters/log_service.h"

namespace kelvo::sources {

namespace {

// memcpy reads the field at any alignment. The caller must have checked that the payload reaches
// that far.
int32_t ReadInt32(const uint8_t* bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

void WriteInt32(uint8_t* bytes, size_t offset, int32_t value) { std::memcpy(bytes + offset, &value, sizeof value); }

}  // namespace

CursorSampleCopy::~CursorSampleCopy() { Free(); }

void CursorSampleCopy::Free() noexcept {
  shapeBuffer_.reset();
  shapeCapacity_ = 0;
  payload_.reset();
  latest_.reset();
}

// The copy and its buffers, made on the first sample; the payload buffer
// grows when a sample does not fit.
bool CursorSampleCopy::Prepare(int32_t length) noexcept {
  if (!latest_) {
    auto record = std::unique_ptr<SampleRecord>(new (std::nothrow) SampleRecord{});
    auto payload = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[cursor_payload::kInitialCapacity]());
    auto shapes = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[cursor_payload::kInitialCapacity]);
    // Members are set only once all three allocations have succeeded, so a failure leaves latest_
    // null and the next sample tries again.
    if (!record || !payload || !shapes) return false;
    latest_ = std::move(record);
    payload_ = std::move(payload);
    latest_->data.payload = payload_.get();
    latest_->data.capacity = cursor_payload::kInitialCapacity;
    latest_->data.length = 0;
    shapeHeader_ = ShapeHeader{};
    shapeBuffer_ = std::move(shapes);
    shapeCapacity_ = cursor_payload::kInitialCapacity;
  }
  if (length > latest_->data.capacity) {
    // The spare bytes save reallocations for slightly longer samples: a length of 5000 that does
    // not fit allocates 6024. The sum is 64-bit, so a length near INT32_MAX is refused instead of
    // wrapping. Until Free the buffer never shrinks, so a shape still waiting from an earlier
    // sample keeps fitting.
    const int64_t grown = int64_t{length} + 1024;
    if (grown > INT32_MAX) return false;
    auto payload = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(grown)]());
    if (!payload) return false;
    payload_ = std::move(payload);  // the old contents are not kept
    latest_->data.payload = payload_.get();
    latest_->data.capacity = static_cast<int32_t>(grown);
  }
  return true;
}

bool CursorSampleCopy::CarriesShapeAddress(const uint8_t* payload, int32_t length) noexcept {
  if (length < cursor_payload::kHeaderBytes) return false;
  const uint8_t* address = nullptr;
  std::memcpy(&address, payload + cursor_payload::kShapeAddress, sizeof address);
  return address != nullptr;
}

// Zero means that there are no shape bytes to copy, kShapeRefused that the count lies outside 0 to
// kMaxShapeBytes.
int32_t CursorSampleCopy::ShapeByteCount(const uint8_t* payload, int32_t length) noexcept {
  if (!CarriesShapeAddress(payload, length)) return 0;
  const int32_t byteCount = ReadInt32(payload, cursor_payload::kShapeByteCount);
  if (byteCount < 0 || byteCount > cursor_payload::kMaxShapeBytes) {
    adapters::Log(KELVO_TEXT("[CCursorCapture]Warning!!!Cursor shape of %d bytes ignored, at most %d are taken\r\n"),
                  byteCount, cursor_payload::kMaxShapeBytes);
    return kShapeRefused;
  }
  return byteCount;
}

bool CursorSampleCopy::TakeShape(const uint8_t* payload, int32_t byteCount) noexcept {
  const uint8_t* address = nullptr;
  std::memcpy(&address, payload + cursor_payload::kShapeAddress, sizeof address);
  // Growing comes before the header is touched, so a failed allocation leaves an earlier waiting
  // shape whole.
  if (static_cast<size_t>(byteCount) > shapeCapacity_) {
    auto grown = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(byteCount)]);
    if (!grown) return false;
    shapeBuffer_ = std::move(grown);
    shapeCapacity_ = static_cast<size_t>(byteCount);
  }
  std::memcpy(shapeHeader_.fields, payload + cursor_payload::kShapeFields, sizeof shapeHeader_.fields);
  shapeHeader_.byteCount = byteCount;
  // The bytes are read through the incoming address, so that memory must stay readable during this
  // call.
  if (byteCount > 0) std::memcpy(shapeBuffer_.get(), address, static_cast<size_t>(byteCount));
  return true;
}

void CursorSampleCopy::Take(const SampleRecord& incoming) noexcept {
  const DataView& in = incoming.data;
  if (in.length < 0 || (in.length > 0 && !in.payload)) {
    adapters::Log(KELVO_TEXT("[CCursorCapture]Warning!!!Cursor sample of length %d ignored\r\n"), in.length);
    return;
  }
  const int32_t shapeBytes = in.length > 0 ? ShapeByteCount(in.payload, in.length) : 0;
  // The shape bytes lie behind the payload's address, not in the payload;
  // the copy's length counts them, so its buffer holds that many bytes too.
  const int32_t shapeLength = shapeBytes > 0 ? shapeBytes + cursor_payload::kHeaderBytes : 0;
  if (!Prepare(in.length > shapeLength ? in.length : shapeLength)) return;
  bool shapeKept = shapeBytes != kShapeRefused;
  if (in.length >= cursor_payload::kHeaderBytes) {
    if (shapeBytes > 0) shapeKept = TakeShape(in.payload, shapeBytes);
    const int32_t event = ReadInt32(in.payload, cursor_payload::kEvent);
    // A zero event does not overwrite a waiting one: event 1 followed by a sample with 0 is still
    // written as 1.
    if (event != 0) latchedEvent_ = event;
  } else {
    adapters::Log(KELVO_TEXT("[CCursorCapture]Warning!!!Cursor sample of %d bytes carries no event and no shape\r\n"),
                  in.length);
  }
  if (in.length > 0) std::memcpy(payload_.get(), in.payload, static_cast<size_t>(in.length));
  // WriteShapeAndEvent replaces this length while a shape is waiting.
  latest_->data.length = in.length;
  // The copy never points at the host's shape: either at its own or nowhere.
  if (!shapeKept || (shapeBytes == 0 && CarriesShapeAddress(in.payload, in.length))) ClearShapeFields();
  WriteShapeAndEvent();
}

void CursorSampleCopy::ClearShapeFields() noexcept {
  std::memset(payload_.get() + cursor_payload::kShapeFields, 0,
              cursor_payload::kHeaderBytes - cursor_payload::kShapeFields);
}

// Lays the waiting shape and event over the payload just copied, which may belong to a later
// sample that has neither.
void CursorSampleCopy::WriteShapeAndEvent() noexcept {
  uint8_t* copy = payload_.get();
  if (shapeHeader_.byteCount > 0) {
    std::memcpy(copy + cursor_payload::kShapeFields, shapeHeader_.fields, sizeof shapeHeader_.fields);
    WriteInt32(copy, cursor_payload::kShapeByteCount, shapeHeader_.byteCount);
    const uint8_t* address = shapeBuffer_.get();
    std::memcpy(copy + cursor_payload::kShapeAddress, &address, sizeof address);
    latest_->data.length = shapeHeader_.byteCount + cursor_payload::kHeaderBytes;
  }
  if (latchedEvent_ != 0) WriteInt32(copy, cursor_payload::kEvent, latchedEvent_);
}

void CursorSampleCopy::WriteTo(IMuxerStream* stream, int64_t timeStamp) noexcept {
  // Returning before the clearing below keeps a waiting event and shape for a later call.
  if (!latest_ || !stream) return;
  latest_->presentationTime = timeStamp;
  latest_->decodeTime = timeStamp;
  stream->WriteSample(latest_.get(), 0);
  // Event and shape go out once. The other payload bytes stay, so a call without a new Take
  // repeats them under a new time.
  std::memset(payload_.get() + cursor_payload::kEvent, 0, sizeof(int32_t));
  ClearShapeFields();
  shapeHeader_.byteCount = 0;
  latchedEvent_ = 0;
}

}  // namespace kelvo::sources
