// The muxer's live outputs: started with the file's streams, fed the
// file's packets, followed for their failures and finished at Close.
#include <algorithm>
#include <cerrno>
#include <new>

#include "common/text.h"
#include "muxer.h"
#include "qv_log.h"

namespace broker::mux {

// Each output gets the streams in the order of placed, with the time base their packets are
// counted in. The tracks must already have gone through PlaceInFile, because that call sets up the
// clock read here.
void CMuxer::StartLiveOutputs(const std::vector<std::pair<MuxerTrack*, int>>& placed) {
  if (live_.empty()) return;
  std::vector<LiveStream> streams;
  streams.reserve(placed.size());
  for (const auto& [track, index] : placed) streams.push_back({track->Setup(), track->Clock().TimeBase()});
  for (const auto& live : live_) live->Start(streams);
}

// Does the placing that OpenPartContainer does for a file, but without a container: streams are
// numbered here and their times stay in 100-ns units. Returns false, with the failure recorded,
// when no stream can be sent.
bool CMuxer::StartLiveOnly() {
  std::vector<std::pair<MuxerTrack*, int>> placed;
  for (const auto& track : tracks_) {
    if (!IsMedia(track->Kind())) continue;
    if (!track->Configured()) {
      track->LeaveOut();
      QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! stream %d (%s) has no codec header; it is left out of %s"),
                  track->Index(), TrackKindName(track->Kind()), outputPath_.c_str());
      continue;
    }
    // The count of streams placed so far is the index, so skipped tracks leave no hole: if track 0
    // is left out, track 1 becomes stream 0.
    const int index = static_cast<int>(placed.size());
    // From here on AdoptHeader answers kChangedTooLate to a different codec header, since the
    // outputs are started with this one.
    track->PlaceInFile(index, k100ns, true);
    placed.emplace_back(track.get(), index);
  }
  if (placed.empty()) {
    RecordWriteFailure(EINVAL, "no audio or video stream can be sent to " + outputPath_);
    return false;
  }
  StartLiveOutputs(placed);
  return true;
}

// Nothing comes back from an offer; a failed output shows only in the report that Read gives.
void CMuxer::OfferToLive(const AVPacket& packet) noexcept {
  for (const auto& live : live_) live->Offer(packet);
}

void CMuxer::FollowLiveOnly() {
  // An error already recorded is kept, so the first failure is the one reported. Without a file,
  // front() needs at least one live output.
  if (!liveOnly_ || writeError_ != 0) return;
  const LiveReport report = live_.front()->Read();
  if (report.state == LiveState::kFailed) RecordWriteFailure(report.code, report.problem);
}

void CMuxer::FinishLiveOutputs() noexcept {
  for (const auto& live : live_) {
    live->Finish();
    // Read after Finish, so that the line reports the state the output ended in.
    const LiveReport report = live->Read();
    QvLog_Write(KELVO_TEXT("[CMuxer] live output to %s: %llu packets sent, %llu dropped%s%s"),
                live->ShownTarget().c_str(), static_cast<unsigned long long>(report.sent),
                static_cast<unsigned long long>(report.dropped), report.problem.empty() ? "" : ": ",
                report.problem.c_str());
  }
}

HRESULT CMuxer::AddLiveOutput(const KelvoChar* target) noexcept {
  if (!target) return E_POINTER;
  try {
    const std::string text = kelvo::common::ToUtf8(kelvo::common::KString(target, kelvo::common::TextLength(target)));
    const std::optional<LiveProtocol> protocol = LiveProtocolOf(text);
    // The address is checked before the lock is taken, and the log gets only its masked form.
    if (!protocol) {
      QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! %s is no rtmp:// or srt:// address or .m3u8 playlist"),
                  MaskedTarget(text).c_str());
      return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ != Phase::kConfiguring) return E_FAIL;
    // SetSegmentLimits refuses in the same way when a live output exists, so whichever of the two
    // is set first rules out the other.
    if (segments_.Active()) {
      QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! AddLiveOutput: a split recording has no live output"));
      return E_FAIL;
    }
    live_.push_back(std::make_unique<LiveOutput>(text, *protocol));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CMuxer::GetLiveState(int32_t index, int32_t* state, KelvoChar* text, int32_t capacity) noexcept {
  if (!state) return E_POINTER;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= live_.size()) return E_INVALIDARG;
    const LiveReport report = live_[static_cast<size_t>(index)]->Read();
    *state = static_cast<int32_t>(report.state);
    // The text is optional: with a null buffer or no capacity the caller still gets the state.
    if (text && capacity > 0) {
      const kelvo::common::KString wide = kelvo::common::FromUtf8(report.problem);
      // One place is kept for the terminating zero: a capacity of 8 takes at most 7 units, and a
      // capacity of 1 gives an empty text.
      size_t length = std::min(wide.size(), static_cast<size_t>(capacity - 1));
      // A cut must not leave the first half of a surrogate pair at the end. With capacity 5 and a
      // pair at units 3 and 4, length drops from 4 to 3.
      if (length < wide.size() && length > 0 && (wide[length - 1] & 0xFC00) == 0xD800) --length;
      std::copy_n(wide.begin(), length, text);
      text[length] = 0;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace broker::mux
