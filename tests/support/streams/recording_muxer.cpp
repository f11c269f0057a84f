/*
 * Plays a muxer that writes nothing and instead records the streams added to it, for the test to
 * inspect. Type and BeginWrite result are fixed at construction.
 */
#include "streams/recording_muxer.h"

#include "kelvo/identifiers.h"

namespace kelvo::test {

RecordingMuxer::RecordingMuxer(int32_t muxerType, HRESULT beginWriteResult)
    : muxerType_(muxerType), beginWriteResult_(beginWriteResult) {}

void* RecordingMuxer::FindInterface(REFIID iid) noexcept {
  // Only IUnknown is answered; any other id makes QueryInterface return E_NOINTERFACE.
  if (SameGuid(iid, IID_IUnknown)) return static_cast<IMuxer*>(this);
  return nullptr;
}

HRESULT RecordingMuxer::AddStream(const SettingsHead* head, const CodecHeader* header, IMuxerStream** stream) noexcept {
  if (!stream) return E_POINTER;
  AddedStream added;
  // Tells an absent head from one whose fields are all zero.
  added.headPresent = head != nullptr;
  if (head) added.head = *head;
  added.header = CopyHeader(header);
  // This reference belongs to the recorded entry; the AddRef below gives the caller its own, so
  // either may let go first.
  added.stream = MakeDouble<RecordingMuxerStream>();
  *stream = added.stream.Get();
  (*stream)->AddRef();
  std::lock_guard<std::mutex> lock(mutex_);
  streams_.push_back(std::move(added));
  return S_OK;
}

HRESULT RecordingMuxer::GetType(int32_t* muxerType) noexcept {
  if (!muxerType) return E_POINTER;
  *muxerType = muxerType_;
  return S_OK;
}

HRESULT RecordingMuxer::BeginWrite() noexcept { return beginWriteResult_; }

HRESULT RecordingMuxer::Close() noexcept {
  ++closeCalls_;
  return S_OK;
}

size_t RecordingMuxer::StreamCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_.size();
}

RecordingMuxer::AddedStream RecordingMuxer::Stream(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An index past the end throws std::out_of_range.
  return streams_.at(index);
}

}  // namespace kelvo::test
