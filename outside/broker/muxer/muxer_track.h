// One stream of a muxer: its description, the codec configuration that the
// container header needs (from codec headers or, for H.264, from parameter
// sets in the packets; HEVC from codec headers alone), the conversion of samples into container packets,
// and its place and time line in the container. The muxer calls the
// mutable operations under its lock; Prepare touches no state and runs on
// the writing thread without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
}

#include "av_packet_ptr.h"
#include "h264_parameter_sets.h"
#include "hevc_parameter_sets.h"
#include "kelvo/records.h"
#include "muxer_type.h"
#include "track_clock.h"
#include "track_description.h"

namespace broker::mux {

// A sample as a container packet; times still in 100-ns units.
struct PreparedPacket {
  PacketPtr packet;
  int64_t presentationTime = -1;
  int64_t decodeTime = -1;
  int64_t duration = 0;
  AVRational durationBase = k100ns;
  bool keyframe = false;
};

enum class PrepareResult { kReady, kEmpty, kNotAnnexB, kOutOfMemory };

// What the container needs to create the stream.
struct StreamSetup {
  AVMediaType mediaType = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codecId = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  double frameRate = 0.0;  // video, 0 when unknown
  // Video: the engine's converter makes BT.601 limited-range pictures
  // of sRGB screen colours.
  bool bt601Limited = false;
  int sampleRate = 0;
  int channels = 0;
  std::vector<uint8_t> extradata;
  int32_t streamId = 0;
};

enum class HeaderResult {
  kAdopted,        // the stream now has (new) codec configuration
  kUnchanged,      // the same configuration again, or nothing usable in it
  kChangedTooLate  // differs from what the container header already holds
};

enum class Placement { kPending, kInFile, kLeftOut };

class MuxerTrack {
 public:
  MuxerTrack(int index, TrackDescription description, H264Framing framing);

  int Index() const noexcept { return index_; }
  TrackKind Kind() const noexcept { return description_.kind; }
  const TrackDescription& Description() const noexcept { return description_; }

  // Read by data writers without the muxer's lock.
  int32_t StreamId() const noexcept { return streamId_.load(std::memory_order_relaxed); }
  void SetStreamId(int32_t id) noexcept { streamId_.store(id, std::memory_order_relaxed); }

  // Codec configuration.
  HeaderResult AdoptHeader(const kelvo::CodecHeader& header);
  // Parameter sets found in a packet, taken while the stream has none.
  bool AdoptInBand(const H264ParameterSets& sets);
  bool Configured() const noexcept;
  StreamSetup Setup() const;

  // The sample as a container packet; inBand receives the parameter sets
  // that an H.264 packet carries.
  PrepareResult Prepare(const kelvo::SampleRecord& sample, int64_t extra, PreparedPacket& out,
                        H264ParameterSets& inBand) const;

  // Place in the container.
  Placement GetPlacement() const noexcept { return placement_; }
  void PlaceInFile(int streamIndex, AVRational timeBase, bool strictTimes) noexcept;
  void LeaveOut() noexcept { placement_ = Placement::kLeftOut; }
  int StreamIndex() const noexcept { return streamIndex_; }

  // Presentation time of a packet: its own, else its decode time, else
  // right after the previous packet; remembers where this packet ends.
  // Only AAC has times before the start: the encoder's priming packet.
  int64_t ResolveTime(const PreparedPacket& packet) noexcept;

  // Keeps the packet until the next one of the stream is written, and
  // gives back the one kept before with its duration fitted to the gap
  // between them: a nominal frame duration that overlaps the next frame
  // makes libavformat move that frame's time. Null for the first packet.
  PacketPtr HoldBack(PacketPtr packet) noexcept;
  // The packet kept, as it is (at Close).
  PacketPtr TakeHeld() noexcept { return std::move(held_); }
  bool HoldsPacket() const noexcept { return held_ != nullptr; }
  TrackClock& Clock() noexcept { return clock_; }

  // Book-keeping for the summary and the once-only log lines.
  uint64_t written = 0;
  uint64_t dropped = 0;
  bool dropLogged = false;
  bool writeErrorLogged = false;
  bool timeMovedLogged = false;
  bool lateHeaderLogged = false;

 private:
  PrepareResult PrepareH264(std::span<const uint8_t> payload, PreparedPacket& out, H264ParameterSets& inBand) const;
  PrepareResult PrepareHevc(std::span<const uint8_t> payload, PreparedPacket& out) const;
  int64_t VideoDuration(const kelvo::SampleRecord& sample) const noexcept;

  int index_;
  TrackDescription description_;
  H264Framing framing_;
  std::atomic<int32_t> streamId_{0};
  H264ParameterSets h264_;
  // HEVC streams take theirs from the codec headers only.
  HevcParameterSets hevc_;
  std::vector<uint8_t> av1Config_;  // the sequence header OBUs
  std::vector<uint8_t> aacConfig_;
  Placement placement_ = Placement::kPending;
  int streamIndex_ = -1;
  TrackClock clock_;
  int64_t nextTime_ = 0;
  PacketPtr held_;
};

}  // namespace broker::mux
