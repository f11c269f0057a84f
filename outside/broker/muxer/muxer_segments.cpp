// The muxer's split recordings: the limits, the wait of the other streams
// behind the leading one, and the change from one part to the next.
#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "muxer.h"
#include "qv_log.h"

namespace broker::mux {

namespace {

// How far the other streams may run ahead of the leading one before they
// go out anyway (a leading stream that stalls or has ended), in 100-ns
// units of media time: as long as packets may wait for codec headers.
constexpr int64_t kMaxWaitAhead = kHeaderWait;

}  // namespace

HRESULT CMuxer::SetSegmentLimits(int64_t maxDuration, int64_t maxBytes) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (phase_ != Phase::kConfiguring) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! SetSegmentLimits after BeginWrite or Close"));
    return E_FAIL;
  }
  // A live copy's times run on across the whole recording; parts restart theirs.
  if (!live_.empty() && (maxDuration != 0 || maxBytes != 0)) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! SetSegmentLimits: a muxer with a live output is not split"));
    return E_FAIL;
  }
  if (!segments_.SetLimits(maxDuration, maxBytes)) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! SetSegmentLimits: a negative limit (%lld, %lld)"),
                static_cast<long long>(maxDuration), static_cast<long long>(maxBytes));
    return E_FAIL;
  }
  if (segments_.Active()) {
    QvLog_Write(KELVO_TEXT("[CMuxer] \"%s\" is split into parts of %.3f s and %lld bytes at most (0: no limit)"),
                outputPath_.c_str(), static_cast<double>(maxDuration) / 1e7, static_cast<long long>(maxBytes));
  }
  return S_OK;
}

MuxerTrack* CMuxer::LeadingTrack() const noexcept {
  MuxerTrack* firstMedia = nullptr;
  for (const auto& track : tracks_) {
    if (track->GetPlacement() != Placement::kInFile) continue;
    if (IsVideo(track->Kind())) return track.get();
    if (!firstMedia) firstMedia = track.get();
  }
  return firstMedia;
}

// Every stream's packets wait until each stream of the file has come that
// far (or the newest waits kMaxWaitAhead beyond them), then go out in time
// order: so a key frame that begins a part follows every packet before its
// time, whichever thread brought them and in whatever order.
void CMuxer::WriteToParts(MuxerTrack& track, PreparedPacket& packet, int64_t time) {
  if (arrived_.size() < tracks_.size()) arrived_.resize(tracks_.size(), INT64_MIN);
  int64_t& arrived = arrived_[static_cast<size_t>(track.Index())];
  arrived = std::max(arrived, time);
  newestWaiting_ = std::max(newestWaiting_, time);
  waiting_.push_back(PendingPacket{&track, std::move(packet), time});
  int64_t horizon = INT64_MAX;
  for (const auto& each : tracks_) {
    if (each->GetPlacement() == Placement::kInFile)
      horizon = std::min(horizon, arrived_[static_cast<size_t>(each->Index())]);
  }
  ReleaseWaiting(std::max(horizon, newestWaiting_ - kMaxWaitAhead));
}

HRESULT CMuxer::WriteDataToParts(MuxerTrack& track, const kelvo::SampleRecord& sample, std::string line) {
  const int64_t time = sample.presentationTime >= 0 ? sample.presentationTime : sample.decodeTime;
  std::lock_guard<std::mutex> lock(mutex_);
  // Lines are written under the lock here, so that none lands in a part
  // that has just been closed.
  if (phase_ == Phase::kWriting && LeadingTrack() && time > leadingLatest_) {
    waitingLines_.push_back(WaitingLine{&track, std::move(line), time});
    ReleaseLines(time - kMaxWaitAhead);
    return S_OK;
  }
  const bool written = sidecar_.WriteLine(line);
  return CountDataLine(track, written, errno);
}

void CMuxer::ReleaseLines(int64_t upTo) {
  std::deque<WaitingLine> later;
  for (WaitingLine& waiting : waitingLines_) {
    if (waiting.time <= upTo) {
      const bool written = sidecar_.WriteLine(waiting.line);
      CountDataLine(*waiting.track, written, errno);
    } else {
      later.push_back(std::move(waiting));
    }
  }
  waitingLines_.swap(later);
}

void CMuxer::ReleaseWaiting(int64_t upTo) {
  std::vector<PendingPacket> ready;
  std::deque<PendingPacket> later;
  for (PendingPacket& waiting : waiting_) {
    if (waiting.time <= upTo) {
      ready.push_back(std::move(waiting));
    } else {
      later.push_back(std::move(waiting));
    }
  }
  waiting_.swap(later);
  MuxerTrack* leading = LeadingTrack();
  // At equal times the leading stream's key frame goes first: what shares
  // its time belongs to the part it begins.
  std::stable_sort(ready.begin(), ready.end(), [&](const PendingPacket& a, const PendingPacket& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.track == leading && b.track != leading;
  });
  for (PendingPacket& packet : ready) {
    if (packet.track == leading) {
      // A part holds at least one frame of the leading stream.
      if (packet.packet.keyframe && container_ && leading->HoldsPacket() &&
          segments_.Due(packet.time - segments_.PartStart(), container_->BytesWritten())) {
        StartNextPart(*leading, packet.time);
      }
      leadingLatest_ = std::max(leadingLatest_, packet.time);
    }
    PlaceInContainer(*packet.track, packet.packet, packet.time);
  }
  ReleaseLines(upTo == INT64_MAX ? INT64_MAX : leadingLatest_);
}

// The part ends where the sound packet that holds the key frame's time
// begins (the first sound stream's; without one, at the key frame): sound
// packets cannot be cut, and so both parts begin and end on a packet of
// every stream, and the next part's times count from there with the key
// frame a little after its start. The last frame shows until the cut, and
// the other streams' last packets end there too as far as the container's
// length goes (a packet that reaches past it still decodes whole), so that
// the next part follows on without a gap or an overlap in the time stamps.
void CMuxer::NoteHeldSpan(const MuxerTrack& track, int64_t start, int64_t end) {
  if (heldSpan_.size() < tracks_.size()) heldSpan_.resize(tracks_.size());
  heldSpan_[static_cast<size_t>(track.Index())] = {start, end};
}

void CMuxer::StartNextPart(MuxerTrack& leading, int64_t time) {
  const int64_t partStart = segments_.PartStart();
  const int64_t gridOrigin = partStart + leading.Clock().GridOrigin();
  MuxerTrack* sound = nullptr;
  for (const auto& track : tracks_) {
    if (!sound && track.get() != &leading && IsAudio(track->Kind()) && track->GetPlacement() == Placement::kInFile)
      sound = track.get();
  }
  int64_t cut = time;
  PreparedPacket carried;
  if (sound && sound->HoldsPacket()) {
    PacketPtr held = sound->TakeHeld();
    const auto [start, end] = heldSpan_[static_cast<size_t>(sound->Index())];
    if (start < time && end > time) {
      cut = start;
      carried.duration = held->duration;
      carried.durationBase = sound->Clock().TimeBase();
      carried.keyframe = true;
      carried.packet = std::move(held);
    } else {
      SendToContainer(*sound, *held);
    }
  }
  for (const auto& track : tracks_) {
    PacketPtr held = track->TakeHeld();
    if (!held) continue;
    const int64_t end = av_rescale_q(cut - partStart, k100ns, track->Clock().TimeBase());
    const bool reachesPast = held->dts + held->duration > end;
    if (held->dts < end && (reachesPast || track.get() == &leading)) held->duration = end - held->dts;
    SendToContainer(*track, *held);
  }
  FinishPart();
  segments_.Advance(cut);
  // Data lines written from here on belong to the new part.
  sidecar_.Reopen(segments_.PathOf(outputPath_) + ".data.jsonl");
  if (!OpenPartContainer()) return;
  // The frame grid runs on as in one recording: a grid restarted at a late
  // key frame would show the whole part that late against its sound.
  leading.Clock().SetGridOrigin(gridOrigin - cut);
  if (carried.packet) {
    carried.packet->flags = 0;
    PlaceInContainer(*sound, carried, cut);
  }
}

void CMuxer::FinishPart() {
  if (!container_) return;
  const std::string path = segments_.PathOf(outputPath_);
  if (!container_->Finish()) RecordWriteFailure(EIO, "the file \"" + path + "\" could not be finished");
  container_.reset();
  QvLog_Write(KELVO_TEXT("[CMuxer] part %d of \"%s\" closed: \"%s\""), segments_.Part(), outputPath_.c_str(),
              path.c_str());
}

bool CMuxer::OpenPartContainer() {
  const std::string path = segments_.PathOf(outputPath_);
  container_ = std::make_unique<ContainerFile>(type_, path, hasPcm_);
  if (!container_->Open()) {
    RecordWriteFailure(container_->OpenProblem().code, container_->OpenProblem().text);
    container_.reset();
    return false;
  }
  std::vector<std::pair<MuxerTrack*, int>> placed;
  for (const auto& track : tracks_) {
    if (track->GetPlacement() != Placement::kInFile) continue;
    placed.emplace_back(track.get(), container_->AddStream(track->Setup()));
  }
  const bool added = std::all_of(placed.begin(), placed.end(), [](const auto& p) { return p.second >= 0; });
  if (!added || !container_->WriteHeader()) {
    RecordWriteFailure(EIO, "writing the header of \"" + path + "\" failed");
    DiscardContainer();
    return false;
  }
  for (auto& [track, index] : placed) track->PlaceInFile(index, container_->TimeBase(index), container_->StrictTimes());
  return true;
}

}  // namespace broker::mux
