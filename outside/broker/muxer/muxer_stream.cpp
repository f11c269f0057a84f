/*
 * Passes each call on one stream to the muxer with the stream's track number and hands the muxer's
 * result back unchanged.
 */
#include "muxer_stream.h"

#include "kelvo/identifiers.h"

namespace broker::mux {

CMuxerStream::CMuxerStream(kelvo::ComPtr<CMuxer> muxer, int track) noexcept : muxer_(std::move(muxer)), track_(track) {}

void* CMuxerStream::FindInterface(REFIID iid) noexcept {
  // Both interfaces derive from IUnknown, so the cast names one; COM identity needs the same
  // pointer for every such query.
  if (kelvo::SameGuid(iid, kelvo::IID_IUnknown)) return static_cast<IMuxerStream*>(this);
  if (kelvo::SameGuid(iid, kelvo::IID_IMuxerStreamProperty)) return static_cast<IMuxerStreamProperty*>(this);
  return nullptr;
}

HRESULT CMuxerStream::WriteSample(kelvo::SampleRecord* sample, int64_t extra) noexcept {
  return muxer_->WriteTrackSample(track_, sample, extra);
}

HRESULT CMuxerStream::SetCodecHeader(const kelvo::CodecHeader* header) noexcept {
  return muxer_->SetTrackHeader(track_, header);
}

HRESULT CMuxerStream::SetProperty(uint32_t id, const kelvo::StreamProperty* record) noexcept {
  if (!record) return E_POINTER;
  // A null record is refused before the id is looked at.
  if (id != kelvo::kPropertyStreamId) return E_NOTIMPL;
  return muxer_->SetTrackStreamId(track_, record->streamId);
}

}  // namespace broker::mux
