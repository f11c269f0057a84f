// CMuxer: the muxer that the factory makes for one output path and type.
//
// Streams are added before BeginWrite. BeginWrite creates the container
// file under its temporary name (and the data sidecar when there are data
// streams) and writes the container header once every audio and video
// stream has its codec configuration; until then packets wait in memory.
// A stream whose configuration is still missing when the waiting packets
// span kHeaderWait (or at Close) is left out of the file with a log line.
// H.264 configuration comes from a codec header (AddStream or
// SetCodecHeader) or from the SPS and PPS in its packets, whichever is
// first. Close writes the trailer; it is safe at any time and more than once,
// and fails only when the file could not be finished or never began.
//
// IMuxerStatus: the first failure of a write to the file or the sidecar
// (disk full, file size limit, I/O error; or the refusal of the output
// path at BeginWrite) is kept with its errno code and text, next to each
// stream's state and packet count, for the host to poll. Writing goes on
// after a failure (later packets are counted as dropped); stopping is the
// host's decision.
//
// IMuxerLiveOutput: live copies (live_output.h) get the packets the file
// gets, each through its own queue and writer thread. A muxer made for a
// live target writes no file: that target is its only output (no data
// streams), and its failure is the write failure of IMuxerStatus; the
// failure of a live copy beside a file is its own, and the file goes on.
//
// IMuxerSegments: with a duration or size limit the recording is split
// into parts (segment_policy.h), each a complete file of its own with its
// own header, begun at a key frame of the leading stream (the first video
// stream, else the first audio stream), its time stamps starting at 0.
// Every stream's packets wait until the others have come as far and go out
// in time order, so that each lands in the part that holds its time; a part
// ends where the sound packet holding the key frame's time begins. The data
// sidecar of each part is "<part>.data.jsonl".
//
// Muxer streams call in from several threads at once: one lock guards the
// tracks' mutable state, the waiting packets and the container; packet
// payloads are converted before the lock is taken.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chapter_list.h"
#include "com_object.h"
#include "container_file.h"
#include "kelvo/interfaces.h"
#include "live_output.h"
#include "muxer_track.h"
#include "muxer_type.h"
#include "segment_policy.h"
#include "sidecar_file.h"

namespace broker::mux {

// How long packets may wait for missing codec headers, in 100-ns units of
// media time, and how many bytes of them.
inline constexpr int64_t kHeaderWait = 5 * 10000000LL;
inline constexpr size_t kHeaderWaitBytes = 64u * 1024u * 1024u;

class CMuxer final : public ComObject<CMuxer, IMuxer, IMuxerStatus, IMuxerLiveOutput, IMuxerSegments> {
 public:
  CMuxer(MuxerType type, std::string outputPath);

  void* FindInterface(REFIID iid) noexcept;

  // IMuxer
  HRESULT AddStream(const kelvo::SettingsHead* head, const kelvo::CodecHeader* header,
                    IMuxerStream** stream) noexcept override;
  HRESULT GetType(int32_t* muxerType) noexcept override;
  HRESULT BeginWrite() noexcept override;
  HRESULT Close() noexcept override;

  // IMuxerStatus
  HRESULT GetStatus(kelvo::MuxerStatus* status) noexcept override;

  // IMuxerLiveOutput
  HRESULT AddLiveOutput(const KelvoChar* target) noexcept override;
  HRESULT GetLiveState(int32_t index, int32_t* state, KelvoChar* text, int32_t capacity) noexcept override;
  // IMuxerSegments
  HRESULT SetSegmentLimits(int64_t maxDuration, int64_t maxBytes) noexcept override;

  // What the muxer streams hand on.
  HRESULT WriteTrackSample(int track, const kelvo::SampleRecord* sample, int64_t extra) noexcept;
  HRESULT SetTrackHeader(int track, const kelvo::CodecHeader* header) noexcept;
  HRESULT SetTrackStreamId(int track, int32_t streamId) noexcept;

 private:
  friend class ComObject<CMuxer, IMuxer, IMuxerStatus, IMuxerLiveOutput, IMuxerSegments>;
  ~CMuxer();

  enum class Phase { kConfiguring, kWaitingForHeaders, kWriting, kClosed };

  struct PendingPacket {
    MuxerTrack* track;
    PreparedPacket packet;
    int64_t time;
  };

  MuxerTrack* TrackAt(int index);
  MuxerTrack& NewTrack(TrackDescription description);
  HRESULT WriteDataSample(MuxerTrack& track, const kelvo::SampleRecord& sample);
  // Under mutex_: the counts (and the first failure) of one sidecar line.
  HRESULT CountDataLine(MuxerTrack& track, bool written, int failure);
  HRESULT WriteDataToParts(MuxerTrack& track, const kelvo::SampleRecord& sample, std::string line);
  // The remaining operations run under mutex_.
  HRESULT CommitPacket(MuxerTrack& track, PreparedPacket packet, const H264ParameterSets& inBand);
  void WriteToContainer(MuxerTrack& track, PreparedPacket& packet, int64_t time);
  // time: the recording's; the container's times count from its part's start.
  void PlaceInContainer(MuxerTrack& track, PreparedPacket& packet, int64_t time);
  // Split recordings (muxer_segments.cpp).
  void WriteToParts(MuxerTrack& track, PreparedPacket& packet, int64_t time);
  MuxerTrack* LeadingTrack() const noexcept;
  void NoteHeldSpan(const MuxerTrack& track, int64_t start, int64_t end);
  // The waiting packets up to the time go to the container in time order,
  // then the waiting data lines up to the leading stream's time.
  void ReleaseWaiting(int64_t upTo);
  void ReleaseLines(int64_t upTo);
  // Ends the part at the start of the sound packet that holds the time of
  // the leading stream's key frame (or at the key frame) and opens the next.
  void StartNextPart(MuxerTrack& leading, int64_t time);
  bool OpenPartContainer();
  void FinishPart();
  void SendToContainer(MuxerTrack& track, AVPacket& packet);
  // The last packet of every stream, before the trailer.
  void SendHeldPackets();
  void Drop(MuxerTrack& track, const char* reason);
  bool CheckStreamSet() const;
  bool AllMediaConfigured() const noexcept;
  bool HeaderWaitOver() const noexcept;
  bool WriteContainerHeader();
  // Closes and deletes the container file, whatever of it was written.
  void DiscardContainer() noexcept;
  void StartWaitingContainer();
  void FlushPending();
  void LogSummary() const;
  // Keeps the first failure only (errno code, text) and logs it.
  void RecordWriteFailure(int code, const std::string& text);
  // After a write to the container: a failure of its I/O is recorded, and
  // the file is published once media is out.
  void FollowContainerWrite();
  kelvo::MuxerStreamState StateOf(const MuxerTrack& track) const noexcept;
  // The placed tracks' packets go to the live outputs too.
  void StartLiveOutputs(const std::vector<std::pair<MuxerTrack*, int>>& placed);
  // A muxer for a live target: its tracks are placed on the 100-ns clock.
  bool StartLiveOnly();
  void OfferToLive(const AVPacket& packet) noexcept;
  // Without a file, the failure of the live target is the write failure.
  void FollowLiveOnly();
  void FinishLiveOutputs() noexcept;

  const MuxerType type_;
  const bool liveOnly_;
  // For a live target, the target masked as it is logged.
  const std::string outputPath_;
  std::mutex mutex_;
  Phase phase_ = Phase::kConfiguring;
  std::vector<std::unique_ptr<MuxerTrack>> tracks_;
  std::unique_ptr<ContainerFile> container_;
  SidecarFile sidecar_;
  ChapterList chapters_;  // from the marker streams
  std::deque<PendingPacket> pending_;
  SegmentPolicy segments_;
  bool hasPcm_ = false;
  // Split recordings: the packets that wait for the other streams, the
  // newest time of each stream and of them all, the leading stream's last
  // time given to the container, and the data lines ahead of it.
  std::deque<PendingPacket> waiting_;
  std::vector<int64_t> arrived_;
  // The recording times of each stream's packet held back: its start and end.
  std::vector<std::pair<int64_t, int64_t>> heldSpan_;
  int64_t newestWaiting_ = INT64_MIN;
  int64_t leadingLatest_ = INT64_MIN;
  struct WaitingLine {
    MuxerTrack* track;
    std::string line;
    int64_t time;
  };
  std::deque<WaitingLine> waitingLines_;
  int64_t pendingEarliest_ = 0;
  int64_t pendingLatest_ = 0;
  size_t pendingBytes_ = 0;
  int writeError_ = 0;
  std::string writeErrorText_;
  std::vector<std::unique_ptr<LiveOutput>> live_;
};

}  // namespace broker::mux
