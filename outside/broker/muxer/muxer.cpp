/*
 * Turns the samples of several streams into a container file, a data sidecar and live copies.
 * AddStream makes numbered tracks and BeginWrite opens the outputs; media samples of an unsplit
 * recording then pass through Prepare, CommitPacket, PlaceInContainer and SendToContainer, while
 * data samples become sidecar lines in WriteDataSample. While a codec configuration is missing,
 * packets queue in pending_ until a header, in-band parameter sets, the wait limit or Close lets
 * WriteContainerHeader run. PlaceInContainer keeps one packet per track back, so Close has to
 * release the waiting packets, then the held ones, before it finishes the file.
 */
#include "muxer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "common/text.h"
#include "data_sample_json.h"
#include "kelvo/identifiers.h"
#include "muxer_stream.h"
#include "qv_log.h"

namespace broker::mux {

namespace {

constexpr int32_t kUnnamedStreamType = -1;

}  // namespace

// LiveOutput needs the full target, while outputPath_, which goes into log lines and error texts,
// holds the masked one. That is why the argument is only copied in the initializers and moved in
// the body.
CMuxer::CMuxer(MuxerType type, std::string outputPath)
    : type_(type),
      liveOnly_(LiveProtocolOf(outputPath).has_value()),
      outputPath_(liveOnly_ ? MaskedTarget(outputPath) : outputPath) {
  if (const std::optional<LiveProtocol> protocol = LiveProtocolOf(outputPath)) {
    live_.push_back(std::make_unique<LiveOutput>(std::move(outputPath), *protocol));
  }
}

// A muxer released without Close still gets its file finished here; after an earlier Close this
// call returns at once.
CMuxer::~CMuxer() { Close(); }

// IUnknown is answered with the IMuxer base each time, since COM callers compare IUnknown pointers
// to tell whether two interfaces belong to one object. The casts matter: each base has its own
// address within the object.
void* CMuxer::FindInterface(REFIID iid) noexcept {
  if (kelvo::SameGuid(iid, kelvo::IID_IUnknown)) return static_cast<IMuxer*>(this);
  if (kelvo::SameGuid(iid, kelvo::IID_IMuxerStatus)) return static_cast<IMuxerStatus*>(this);
  if (kelvo::SameGuid(iid, kelvo::IID_IMuxerLiveOutput)) return static_cast<IMuxerLiveOutput*>(this);
  if (kelvo::SameGuid(iid, kelvo::IID_IMuxerSegments)) return static_cast<IMuxerSegments*>(this);
  return nullptr;
}

// Takes mutex_ itself, so code that already holds it must index tracks_ directly, as
// SetTrackHeader does. The pointer outlives the lock: the tracks sit in unique_ptrs, so an
// AddStream that grows the vector does not move them.
MuxerTrack* CMuxer::TrackAt(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= tracks_.size()) return nullptr;
  return tracks_[static_cast<size_t>(index)].get();
}

// Runs under mutex_. The track's index is its position in tracks_, which its stream object later
// hands back to find it.
MuxerTrack& CMuxer::NewTrack(TrackDescription description) {
  const int index = static_cast<int>(tracks_.size());
  tracks_.push_back(std::make_unique<MuxerTrack>(index, std::move(description), FramingOf(type_)));
  return *tracks_.back();
}

// A stream that cannot be written is no error for the caller: it still gets a track, a stream
// object and S_OK, and WriteTrackSample later accepts its samples and ignores them.
HRESULT CMuxer::AddStream(const kelvo::SettingsHead* head, const kelvo::CodecHeader* header,
                          IMuxerStream** stream) noexcept {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    TrackDescription description = DescribeTrack(head);
    // Once this sets kUnusable, the two checks below no longer match, so this is the reason that
    // gets logged.
    if (phase_ != Phase::kConfiguring) {
      description.kind = TrackKind::kUnusable;
      description.problem = "added after BeginWrite";
    }
    if (description.kind == TrackKind::kData && liveOnly_) {
      description.kind = TrackKind::kUnusable;
      description.problem = "a live output carries no data stream; record a file beside it for them";
    }
    if (description.kind == TrackKind::kAv1Video && type_ == MuxerType::kMpegTs) {
      description.kind = TrackKind::kUnusable;
      description.problem = "MPEG-TS carries no AV1 here; record AV1 to Matroska or MP4";
    }
    MuxerTrack& track = NewTrack(std::move(description));
    const TrackDescription& added = track.Description();
    if (added.kind == TrackKind::kUnusable) {
      QvLog_Write(
          KELVO_TEXT(
              "[CMuxer] Warning!!! stream %d (type %d, FOURCC %s) cannot be written: %s; its samples are dropped"),
          track.Index(), head ? added.streamType : kUnnamedStreamType,
          added.fourcc ? FourccKind(added.fourcc).c_str() : "none", added.problem.c_str());
    } else if (header) {
      track.AdoptHeader(*header);
    }
    auto* created = new CMuxerStream(kelvo::ComPtr<CMuxer>(this), track.Index());
    *stream = created;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CMuxer::GetType(int32_t* muxerType) noexcept {
  if (!muxerType) return E_POINTER;
  *muxerType = static_cast<int32_t>(type_);
  return S_OK;
}

bool CMuxer::CheckStreamSet() const {
  const bool anyUsable = std::any_of(tracks_.begin(), tracks_.end(),
                                     [](const auto& track) { return track->Kind() != TrackKind::kUnusable; });
  if (!anyUsable) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! BeginWrite: \"%s\" has no stream that can be written"),
                outputPath_.c_str());
    return false;
  }
  // One PCM track fails the whole BeginWrite, even beside an AAC track. AV1 in MPEG-TS is treated
  // more mildly: AddStream marks only that stream unusable.
  if (type_ != MuxerType::kMpegTs) return true;
  for (const auto& track : tracks_) {
    if (track->Kind() == TrackKind::kPcmAudio) {
      QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! BeginWrite: MPEG-TS cannot carry PCM audio (stream %d); use "
                             "Matroska (1) or MP4 (2), or AAC"),
                  track->Index());
      return false;
    }
  }
  return true;
}

// A failure past the phase test leaves phase_ at kConfiguring, so a Close that follows has nothing
// to finish and returns S_OK. Each failing step also undoes what the steps before it opened.
HRESULT CMuxer::BeginWrite() noexcept {
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ != Phase::kConfiguring) {
      QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! BeginWrite after BeginWrite or Close"));
      return E_FAIL;
    }
    if (!CheckStreamSet()) return E_FAIL;
    const auto has = [&](auto predicate) {
      return std::any_of(tracks_.begin(), tracks_.end(), [&](const auto& t) { return predicate(t->Kind()); });
    };
    const bool hasMedia = has(IsMedia);
    const bool hasData = has([](TrackKind kind) { return kind == TrackKind::kData; });
    const bool hasPcm = has([](TrackKind kind) { return kind == TrackKind::kPcmAudio; });
    hasPcm_ = hasPcm;
    // container_ stays null for a live target and for a recording with data streams only, so a
    // null container_ alone is no sign of failure.
    if (hasMedia && !liveOnly_) {
      container_ = std::make_unique<ContainerFile>(type_, segments_.PathOf(outputPath_), hasPcm);
      if (!container_->Open()) {
        RecordWriteFailure(container_->OpenProblem().code, container_->OpenProblem().text);
        container_.reset();
        return E_FAIL;
      }
    }
    const std::string sidecarPath = segments_.PathOf(outputPath_) + ".data.jsonl";
    // The path is examined before Open touches it. Without data streams the empty OutputProblem
    // counts as no problem.
    if (const OutputProblem problem = hasData ? ForeignFileProblem(sidecarPath) : OutputProblem{}) {
      QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! refused: %s"), problem.text.c_str());
      RecordWriteFailure(problem.code, problem.text);
      DiscardContainer();
      return E_FAIL;
    }
    if (hasData && !sidecar_.Open(sidecarPath)) {
      DiscardContainer();
      return E_FAIL;
    }
    // hasMedia has to be tested as well, because AllMediaConfigured is also true when there is no
    // media track at all.
    if (hasMedia && AllMediaConfigured()) {
      if (!WriteContainerHeader()) {
        DiscardContainer();
        sidecar_.Remove();
        return E_FAIL;
      }
      phase_ = Phase::kWriting;
    } else if (hasMedia) {
      phase_ = Phase::kWaitingForHeaders;
      QvLog_Write(
          KELVO_TEXT(
              "[CMuxer] Warning!!! a codec header is missing: packets wait before the header of \"%s\" is written"),
          outputPath_.c_str());
    } else {
      phase_ = Phase::kWriting;
      QvLog_Write(KELVO_TEXT("[CMuxer] no audio or video stream: only the data sidecar of \"%s\" is written"),
                  outputPath_.c_str());
    }
    QvLog_Write(KELVO_TEXT("[CMuxer] BeginWrite %s \"%s\" with %d streams"), MuxerTypeName(type_), outputPath_.c_str(),
                static_cast<int>(tracks_.size()));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool CMuxer::AllMediaConfigured() const noexcept {
  return std::all_of(tracks_.begin(), tracks_.end(),
                     [](const auto& track) { return !IsMedia(track->Kind()) || track->Configured(); });
}

// Measures media time over the packets of all streams, not elapsed time, so if packets stop
// arriving only a header or Close ends the wait. Both limits are exclusive: packets at 0 and
// 50,000,000 (5 s) still wait, a packet at 50,000,001 ends it.
bool CMuxer::HeaderWaitOver() const noexcept {
  return pendingLatest_ - pendingEarliest_ > kHeaderWait || pendingBytes_ > kHeaderWaitBytes;
}

// Adds the configured media tracks to the container, writes the header and only then places the
// tracks. On failure every media track ends up left out and container_ null, which makes
// CommitPacket count later packets as dropped.
bool CMuxer::WriteContainerHeader() {
  if (liveOnly_) return StartLiveOnly();
  std::vector<std::pair<MuxerTrack*, int>> placed;
  for (const auto& track : tracks_) {
    if (!IsMedia(track->Kind())) continue;
    // A negative index from AddStream is handled like a missing configuration: the track is left
    // out and the others go on.
    const int index = track->Configured() ? container_->AddStream(track->Setup()) : -1;
    if (index < 0) {
      track->LeaveOut();
      QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! stream %d (%s) has no codec header; it is left out of \"%s\""),
                  track->Index(), TrackKindName(track->Kind()), outputPath_.c_str());
      continue;
    }
    placed.emplace_back(track.get(), index);
  }
  if (placed.empty()) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! no audio or video stream of \"%s\" can be written; no container file"),
                outputPath_.c_str());
  }
  // With no track placed, WriteHeader is not called. IoError is a negative libav code, and
  // AVUNERROR turns it into the positive errno that the status carries, for example -28 into 28.
  if (placed.empty() || !container_->WriteHeader()) {
    if (container_->IoError() < 0) {
      RecordWriteFailure(AVUNERROR(container_->IoError()),
                         "writing the header of \"" + outputPath_ + "\" failed: " + AvErrorText(container_->IoError()));
    }
    for (auto& [track, index] : placed) track->LeaveOut();
    DiscardContainer();
    return false;
  }
  // The time base is asked for only now, because libavformat muxers may change a stream's time
  // base while writing the header.
  for (auto& [track, index] : placed) track->PlaceInFile(index, container_->TimeBase(index), container_->StrictTimes());
  StartLiveOutputs(placed);
  return true;
}

void CMuxer::DiscardContainer() noexcept {
  if (container_) container_->Abandon();
  container_.reset();
}

// The container of a recording that waited for codec headers: its header,
// then the packets that waited.
void CMuxer::StartWaitingContainer() {
  // The result needs no test: after a failure the tracks are left out and container_ is null, so
  // FlushPending drops the queue instead of writing it.
  WriteContainerHeader();
  phase_ = Phase::kWriting;
  FlushPending();
}

void CMuxer::FlushPending() {
  for (PendingPacket& waiting : pending_) {
    if ((container_ || liveOnly_) && waiting.track->GetPlacement() == Placement::kInFile) {
      WriteToContainer(*waiting.track, waiting.packet, waiting.time);
    } else {
      Drop(*waiting.track, "it is not in the file");
    }
  }
  pending_.clear();
  // pendingEarliest_ and pendingLatest_ need no reset, as CommitPacket starts them afresh whenever
  // pending_ is empty.
  pendingBytes_ = 0;
}

// A null sample or one for an unusable stream returns S_OK uncounted. A payload that is not Annex
// B is counted as dropped and also returns S_OK, so one bad packet does not stop the caller. An
// empty packet counts as neither written nor dropped.
HRESULT CMuxer::WriteTrackSample(int index, const kelvo::SampleRecord* sample, int64_t extra) noexcept {
  try {
    MuxerTrack* track = TrackAt(index);
    if (!track) return E_FAIL;
    if (!sample) return S_OK;
    if (track->Kind() == TrackKind::kData) return WriteDataSample(*track, *sample);
    if (track->Kind() == TrackKind::kUnusable) return S_OK;
    PreparedPacket packet;
    H264ParameterSets inBand;
    const PrepareResult prepared = track->Prepare(*sample, extra, packet, inBand);
    std::lock_guard<std::mutex> lock(mutex_);
    switch (prepared) {
      case PrepareResult::kReady:
        return CommitPacket(*track, std::move(packet), inBand);
      case PrepareResult::kNotAnnexB:
        Drop(*track, "its payload is not an Annex B byte stream");
        return S_OK;
      case PrepareResult::kOutOfMemory:
        Drop(*track, "out of memory");
        return E_OUTOFMEMORY;
      case PrepareResult::kEmpty:
        break;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CMuxer::WriteDataSample(MuxerTrack& track, const kelvo::SampleRecord& sample) {
  const DataStreamLabel label{track.Index(), track.Description().fourcc, track.StreamId()};
  if (segments_.Active()) return WriteDataToParts(track, sample, DataSampleLine(label, sample));
  const bool written = sidecar_.WriteLine(DataSampleLine(label, sample));
  // errno is saved at once, before taking the lock or building strings can overwrite it.
  // CountDataLine looks at it only when the line was not written.
  const int failure = errno;
  std::lock_guard<std::mutex> lock(mutex_);
  if (DataKind(label) == "mark") {
    // A null payload or a negative length gives an empty span; without the clamp, a length of -1
    // would become a huge size_t.
    const int32_t length = sample.data.payload ? std::max(sample.data.length, 0) : 0;
    chapters_.AddMarker(sample.presentationTime >= 0 ? sample.presentationTime : sample.decodeTime,
                        std::span<const uint8_t>(sample.data.payload, static_cast<size_t>(length)));
  }
  return CountDataLine(track, written, failure);
}

// Unlike a failed packet write, which is only counted and logged, a failed sidecar line is
// returned to the caller as E_FAIL. An errno of 0 is replaced by EIO, so the text still names an
// error.
HRESULT CMuxer::CountDataLine(MuxerTrack& track, bool written, int failure) {
  if (written) {
    ++track.written;
    return S_OK;
  }
  ++track.dropped;
  RecordWriteFailure(failure ? failure : EIO,
                     "writing \"" + outputPath_ + ".data.jsonl\" failed: " + std::strerror(failure ? failure : EIO));
  return E_FAIL;
}

HRESULT CMuxer::CommitPacket(MuxerTrack& track, PreparedPacket packet, const H264ParameterSets& inBand) {
  if (phase_ == Phase::kConfiguring || phase_ == Phase::kClosed) return E_FAIL;
  if (track.GetPlacement() == Placement::kLeftOut) {
    Drop(track, "it is not in the file");
    return S_OK;
  }
  // Has to come before the waiting test below, so that the packet bringing the parameter sets can
  // itself complete the configuration and end the wait. A configuration already adopted from a
  // header is kept.
  if (!track.Configured() && track.AdoptInBand(inBand)) {
    QvLog_Write(KELVO_TEXT("[CMuxer] stream %d: codec configuration taken from the parameter sets of its packets"),
                track.Index());
  }
  const int64_t time = track.ResolveTime(packet);
  if (phase_ == Phase::kWaitingForHeaders) {
    // The first waiting packet sets both ends of the span. Measured from the initial 0 instead, a
    // first packet at 900,000,000 (90 s) would exceed the 5 s limit at once.
    pendingEarliest_ = pending_.empty() ? time : std::min(pendingEarliest_, time);
    pendingLatest_ = pending_.empty() ? time : std::max(pendingLatest_, time);
    pendingBytes_ += static_cast<size_t>(packet.packet->size);
    // The packet joins the queue before the wait is checked, so it is flushed after the earlier
    // ones and keeps its place in the order. Its size is read above because the move empties it.
    pending_.push_back(PendingPacket{&track, std::move(packet), time});
    if (AllMediaConfigured() || HeaderWaitOver()) StartWaitingContainer();
    return S_OK;
  }
  if ((!container_ && !liveOnly_) || track.GetPlacement() != Placement::kInFile) {
    Drop(track, "there is no container file");
    return S_OK;
  }
  WriteToContainer(track, packet, time);
  return S_OK;
}

void CMuxer::WriteToContainer(MuxerTrack& track, PreparedPacket& packet, int64_t time) {
  if (segments_.Active()) {
    WriteToParts(track, packet, time);
    return;
  }
  PlaceInContainer(track, packet, time);
}

void CMuxer::PlaceInContainer(MuxerTrack& track, PreparedPacket& packet, int64_t time) {
  if (!container_) {
    Drop(track, "there is no container file");
    return;
  }
  TrackClock& clock = track.Clock();
  // The clock gets the time within the part: with PartStart at 600,000,000, a packet at
  // 600,400,000 is passed as 400,000, which is 40 ms.
  const int64_t ticks = clock.Next(time - segments_.PartStart());
  if (clock.LastWasMoved() && !track.timeMovedLogged) {
    track.timeMovedLogged = true;
    QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! stream %d: a time stamp did not advance; it is moved to the next tick"),
                track.Index());
  }
  AVPacket* avPacket = packet.packet.get();
  avPacket->stream_index = track.StreamIndex();
  avPacket->pts = ticks;
  avPacket->dts = ticks;
  // Durations come in their own base: 1024 in 1/48000 becomes 21 in 1/1000 (21.33 rounded to
  // nearest).
  avPacket->duration = av_rescale_q(packet.duration, packet.durationBase, clock.TimeBase());
  if (packet.keyframe) avPacket->flags |= AV_PKT_FLAG_KEY;
  // The span is noted in recording time, not part time, so it stays comparable with the times of
  // other streams across a split.
  if (segments_.Active()) NoteHeldSpan(track, time, time + av_rescale_q(packet.duration, packet.durationBase, k100ns));
  // HoldBack swaps this packet for the track's previous one, so the file runs one packet behind
  // per track. The first packet of a track yields null and nothing is sent.
  PacketPtr previous = track.HoldBack(std::move(packet.packet));
  if (previous) SendToContainer(track, *previous);
}

void CMuxer::SendToContainer(MuxerTrack& track, AVPacket& packet) {
  // The live outputs are offered the packet before the file write, so a failed write does not keep
  // it from them.
  OfferToLive(packet);
  if (liveOnly_) {
    ++track.written;
    return FollowLiveOnly();
  }
  // A seek to a key frame lands on the start of its cluster.
  if (IsVideo(track.Kind()) && (packet.flags & AV_PKT_FLAG_KEY)) container_->CloseClusterBeforeKeyFrame();
  const int result = container_->WritePacket(&packet);
  // Runs whatever the result was, since the I/O error is tracked apart from it. A packet refused
  // without an I/O error is counted and logged below but does not set writeError_.
  FollowContainerWrite();
  if (result >= 0) {
    ++track.written;
    return;
  }
  ++track.dropped;
  if (!track.writeErrorLogged) {
    track.writeErrorLogged = true;
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! writing a packet of stream %d to \"%s\" failed: %s"), track.Index(),
                outputPath_.c_str(), AvErrorText(result).c_str());
  }
}

// Must follow the last PlaceInContainer call, because a packet placed afterwards would be held
// back with no later packet to push it out.
void CMuxer::SendHeldPackets() {
  if (!container_ && !liveOnly_) return;
  for (const auto& track : tracks_) {
    PacketPtr held = track->TakeHeld();
    if (held) SendToContainer(*track, *held);
  }
}

// Each packet is counted, but only the first reason per track is logged; a different reason later
// on stays silent.
void CMuxer::Drop(MuxerTrack& track, const char* reason) {
  ++track.dropped;
  if (track.dropLogged) return;
  track.dropLogged = true;
  QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! packets of stream %d are dropped: %s"), track.Index(), reason);
}

HRESULT CMuxer::SetTrackHeader(int index, const kelvo::CodecHeader* header) noexcept {
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= tracks_.size()) return E_FAIL;
    if (!header) return S_OK;
    MuxerTrack& track = *tracks_[static_cast<size_t>(index)];
    switch (track.AdoptHeader(*header)) {
      case HeaderResult::kAdopted:
        // A header can end the wait by itself, without another packet arriving. While other media
        // tracks still lack theirs, the queue goes on waiting.
        if (phase_ == Phase::kWaitingForHeaders && AllMediaConfigured()) StartWaitingContainer();
        break;
      case HeaderResult::kChangedTooLate:
        if (!track.lateHeaderLogged) {
          track.lateHeaderLogged = true;
          QvLog_Write(
              KELVO_TEXT(
                  "[CMuxer] Warning!!! stream %d: a changed codec header after the file header was written is ignored"),
              track.Index());
        }
        break;
      case HeaderResult::kUnchanged:
        break;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The id goes into the label of data lines made from now on; lines already written keep the one
// they had.
HRESULT CMuxer::SetTrackStreamId(int index, int32_t streamId) noexcept {
  MuxerTrack* track = TrackAt(index);
  if (!track) return E_FAIL;
  track->SetStreamId(streamId);
  return S_OK;
}

// phase_ becomes kClosed before any work, so later packets get E_FAIL. A second Close returns S_OK
// whatever the first one returned, and a Close before BeginWrite also rules out a later
// BeginWrite.
HRESULT CMuxer::Close() noexcept {
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    const Phase was = phase_;
    phase_ = Phase::kClosed;
    if (was == Phase::kClosed || was == Phase::kConfiguring) return S_OK;
    // The wait ends here whatever is missing: tracks without a configuration are left out, and the
    // queued packets of the others are written.
    if (was == Phase::kWaitingForHeaders) {
      WriteContainerHeader();
      FlushPending();
    }
    // A recording that never got its container header has no file.
    bool finished = was != Phase::kWaitingForHeaders || container_ != nullptr;
    // INT64_MAX lets every waiting packet of a split recording go. This comes after FlushPending,
    // which can add to that queue, and before SendHeldPackets, since released packets are held
    // back in turn.
    ReleaseWaiting(INT64_MAX);
    if (container_) {
      SendHeldPackets();
      // Chapters carry the recording's times: only a file that holds all of it gets them.
      if (!segments_.Active()) container_->SetChapters(chapters_);
      finished = container_->Finish();
      if (!finished) RecordWriteFailure(EIO, "the file \"" + outputPath_ + "\" could not be finished");
      container_.reset();
    }
    // Comes before FollowLiveOnly, so that a failure while finishing a live target still reaches
    // writeError_ and the result.
    FinishLiveOutputs();
    if (liveOnly_) {
      FollowLiveOnly();
      finished = writeError_ == 0;
    }
    sidecar_.Close();
    LogSummary();
    return finished ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Lists media tracks only; the counts of data tracks are seen through GetStatus.
void CMuxer::LogSummary() const {
  for (const auto& track : tracks_) {
    if (!IsMedia(track->Kind())) continue;
    QvLog_Write(KELVO_TEXT("[CMuxer] Close \"%s\": stream %d (%s): %lld packets written, %lld dropped"),
                outputPath_.c_str(), track->Index(), TrackKindName(track->Kind()),
                static_cast<long long>(track->written), static_cast<long long>(track->dropped));
  }
}

// Zero means "no failure" in writeError_, so a code of 0 is stored as EIO. If a full disk is
// followed by other errors, the status keeps reporting the full disk.
void CMuxer::RecordWriteFailure(int code, const std::string& text) {
  if (writeError_ != 0) return;
  writeError_ = code != 0 ? code : EIO;
  writeErrorText_ = text;
  QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! first write failure (errno %d): %s"), writeError_, text.c_str());
}

// Needs a container_. After an I/O error the file is not published by this call.
void CMuxer::FollowContainerWrite() {
  const int error = container_->IoError();
  if (error < 0) {
    RecordWriteFailure(AVUNERROR(error), "writing \"" + outputPath_ + "\" failed: " + AvErrorText(error));
    return;
  }
  container_->PublishWhenMediaOut();
}

// Close does not change these states: a stream that was in the file is still reported as writing
// afterwards.
kelvo::MuxerStreamState CMuxer::StateOf(const MuxerTrack& track) const noexcept {
  if (track.Kind() == TrackKind::kUnusable) return kelvo::kMuxerStreamLeftOut;
  if (track.Kind() == TrackKind::kData) {
    return phase_ == Phase::kConfiguring ? kelvo::kMuxerStreamWaiting : kelvo::kMuxerStreamWriting;
  }
  switch (track.GetPlacement()) {
    case Placement::kInFile:
      return kelvo::kMuxerStreamWriting;
    case Placement::kLeftOut:
      return kelvo::kMuxerStreamLeftOut;
    case Placement::kPending:
      break;
  }
  return kelvo::kMuxerStreamWaiting;
}

HRESULT CMuxer::GetStatus(kelvo::MuxerStatus* status) noexcept {
  if (!status) return E_POINTER;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    // Picks up a live target's failure at the moment of polling, even if no packet has come since.
    if (phase_ != Phase::kConfiguring) FollowLiveOnly();
    *status = kelvo::MuxerStatus{};
    status->writeError = writeError_;
    status->streamCount = static_cast<int32_t>(tracks_.size());
    const kelvo::common::KString text = kelvo::common::FromUtf8(writeErrorText_);
    // One unit is kept free for the terminating zero, which the cleared struct already holds. If
    // the cut falls after a high surrogate, say 0xD83D as the tenth unit, the length drops from 10
    // to 9.
    size_t length = std::min(text.size(), static_cast<size_t>(kelvo::kMuxerStatusTextLength - 1));
    // Never half a surrogate pair.
    if (length < text.size() && length > 0 && (text[length - 1] & 0xFC00) == 0xD800) --length;
    std::copy_n(text.begin(), length, status->writeErrorText);
    // streamCount tells the true number of streams, but those beyond kMuxerStatusStreams get no
    // entry.
    const size_t shown = std::min(tracks_.size(), static_cast<size_t>(kelvo::kMuxerStatusStreams));
    for (size_t i = 0; i < shown; ++i) {
      status->streams[i].state = StateOf(*tracks_[i]);
      // The packet held for its duration is taken: it goes out with the next one or at Close.
      status->streams[i].packetsWritten = tracks_[i]->written + (tracks_[i]->HoldsPacket() ? 1 : 0);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace broker::mux
