/*
 * Turns one stream's codec headers and samples into a stream setup and packets for a container.
 * Configuration is gathered first, by AdoptHeader or AdoptInBand; once Configured holds, Setup can
 * describe the stream, and PlaceInFile ties it to a container stream and starts its clock. Each
 * sample then goes through Prepare, which builds the packet, and ResolveTime, which settles its
 * time. HoldBack delays finished packets by one so that their durations can be corrected. The
 * placement decides whether a new configuration may still be taken.
 */
#include "muxer_track.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "annex_b.h"
#include "av1_obu.h"
#include "kelvo/identifiers.h"

namespace broker::mux {

namespace {

// An AAC packet holds 1024 samples per channel unless the encoder says else.
constexpr int64_t kAacFrameSamples = 1024;
// Matches the 16-bit PCM codec that Setup names; the two must change together.
constexpr int kBytesPerPcmSample = 2;

// A null pointer or a length of zero or less gives an empty span, so a negative length never turns
// into a huge size_t. Callers test only for empty.
std::span<const uint8_t> Blob(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return {};
  return {data, static_cast<size_t>(length)};
}

// The bytes are copied, so the packet does not depend on the caller's buffer after Prepare
// returns.
PrepareResult CopyPayload(std::span<const uint8_t> payload, PreparedPacket& out) {
  out.packet = AllocatePacket(static_cast<int>(payload.size()));
  if (!out.packet) return PrepareResult::kOutOfMemory;
  std::memcpy(out.packet->data, payload.data(), payload.size());
  return PrepareResult::kReady;
}

}  // namespace

MuxerTrack::MuxerTrack(int index, TrackDescription description, H264Framing framing)
    : index_(index), description_(std::move(description)), framing_(framing) {}

// Every kind follows the same order: unusable or equal configuration is kUnchanged, a real
// difference is kChangedTooLate once the stream is in the file, and anything else replaces what
// was held.
HeaderResult MuxerTrack::AdoptHeader(const kelvo::CodecHeader& header) {
  if (Kind() == TrackKind::kH264Video) {
    H264ParameterSets sets;
    // Both blobs go into one set, so the parameter sets may be spread over the two. A header of
    // another kind adds nothing.
    if (header.kind == kelvo::kCodecHeaderPair) {
      sets.Collect(SplitAnnexB(Blob(header.blob1, header.blob1Length)));
      sets.Collect(SplitAnnexB(Blob(header.blob2, header.blob2Length)));
    } else if (header.kind == kelvo::kCodecHeaderSingle) {
      sets.Collect(SplitAnnexB(Blob(header.blob1, header.blob1Length)));
    }
    // Tested before the placement, so that a header repeated during writing is not taken for a
    // late change.
    if (!sets.Complete() || sets == h264_) return HeaderResult::kUnchanged;
    if (placement_ == Placement::kInFile) return HeaderResult::kChangedTooLate;
    h264_ = std::move(sets);
    return HeaderResult::kAdopted;
  }
  if (Kind() == TrackKind::kHevcVideo) {
    HevcParameterSets sets;
    if (header.kind == kelvo::kCodecHeaderPair || header.kind == kelvo::kCodecHeaderSingle) {
      sets.Collect(SplitAnnexB(Blob(header.blob1, header.blob1Length)));
    }
    if (header.kind == kelvo::kCodecHeaderPair) sets.Collect(SplitAnnexB(Blob(header.blob2, header.blob2Length)));
    if (!sets.Complete() || sets == hevc_) return HeaderResult::kUnchanged;
    if (placement_ == Placement::kInFile) return HeaderResult::kChangedTooLate;
    hevc_ = std::move(sets);
    return HeaderResult::kAdopted;
  }
  if (Kind() == TrackKind::kAv1Video && header.kind == kelvo::kCodecHeaderSingle) {
    const std::span<const uint8_t> config = Blob(header.blob1, header.blob1Length);
    // The configuration is compared byte for byte, so the same sequence header in other
    // surrounding bytes counts as a change.
    if (!HasAv1SequenceHeader(config) ||
        std::equal(config.begin(), config.end(), av1Config_.begin(), av1Config_.end())) {
      return HeaderResult::kUnchanged;
    }
    if (placement_ == Placement::kInFile) return HeaderResult::kChangedTooLate;
    av1Config_.assign(config.begin(), config.end());
    return HeaderResult::kAdopted;
  }
  if (Kind() == TrackKind::kAacAudio && header.kind == kelvo::kCodecHeaderSingle) {
    const std::span<const uint8_t> config = Blob(header.blob1, header.blob1Length);
    // The AAC configuration is not parsed here; a blob that is not empty and differs from the held
    // one is taken as it stands.
    if (config.empty() || std::equal(config.begin(), config.end(), aacConfig_.begin(), aacConfig_.end())) {
      return HeaderResult::kUnchanged;
    }
    if (placement_ == Placement::kInFile) return HeaderResult::kChangedTooLate;
    aacConfig_.assign(config.begin(), config.end());
    return HeaderResult::kAdopted;
  }
  return HeaderResult::kUnchanged;
}

// Only fills a gap: a complete configuration, from a header or an earlier packet, is never
// replaced by sets found in a later packet.
bool MuxerTrack::AdoptInBand(const H264ParameterSets& sets) {
  if (Kind() != TrackKind::kH264Video || h264_.Complete() || !sets.Complete()) return false;
  h264_ = sets;
  return true;
}

bool MuxerTrack::Configured() const noexcept {
  switch (Kind()) {
    case TrackKind::kH264Video:
      return h264_.Complete();
    case TrackKind::kHevcVideo:
      return hevc_.Complete();
    case TrackKind::kAv1Video:
      return !av1Config_.empty();
    case TrackKind::kAacAudio:
      return !aacConfig_.empty();
    case TrackKind::kPcmAudio:
      // PCM needs no codec header; rate and channels come from the description.
      return true;
    case TrackKind::kData:
    case TrackKind::kUnusable:
      break;
  }
  return false;
}

StreamSetup MuxerTrack::Setup() const {
  StreamSetup setup;
  setup.streamId = StreamId();
  switch (Kind()) {
    case TrackKind::kH264Video: {
      setup.mediaType = AVMEDIA_TYPE_VIDEO;
      setup.codecId = AV_CODEC_ID_H264;
      // The decoder sees the size in the SPS; the head is only the request.
      const auto& sps = h264_.Sps();
      setup.width = sps ? sps->width : description_.width;
      setup.height = sps ? sps->height : description_.height;
      setup.frameRate = description_.frameRate > 0.0 ? description_.frameRate : 0.0;
      setup.bt601Limited = true;
      // The extradata must have the same framing as the packets that PrepareH264 makes, or a
      // reader would split the packets wrongly.
      setup.extradata = framing_ == H264Framing::kAnnexB ? h264_.AnnexB() : h264_.AvcConfiguration();
      break;
    }
    case TrackKind::kHevcVideo:
      setup.mediaType = AVMEDIA_TYPE_VIDEO;
      setup.codecId = AV_CODEC_ID_HEVC;
      setup.width = description_.width;
      setup.height = description_.height;
      setup.frameRate = description_.frameRate > 0.0 ? description_.frameRate : 0.0;
      setup.bt601Limited = true;
      // Annex B in every container: libavformat writes hvcC from it for
      // Matroska and MP4 and turns the packets into length-prefixed units;
      // for MPEG-TS it puts the parameter sets in front of each key frame.
      setup.extradata = hevc_.AnnexB();
      break;
    case TrackKind::kAv1Video:
      setup.mediaType = AVMEDIA_TYPE_VIDEO;
      setup.codecId = AV_CODEC_ID_AV1;
      setup.width = description_.width;
      setup.height = description_.height;
      setup.frameRate = description_.frameRate > 0.0 ? description_.frameRate : 0.0;
      setup.bt601Limited = true;
      // libavformat writes av1C from the sequence header OBUs.
      setup.extradata = av1Config_;
      break;
    case TrackKind::kAacAudio:
    case TrackKind::kPcmAudio:
      setup.mediaType = AVMEDIA_TYPE_AUDIO;
      setup.codecId = Kind() == TrackKind::kAacAudio ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE;
      // For audio the description's width holds the sample rate and its height the channel count;
      // Prepare relies on the same use.
      setup.sampleRate = description_.width;
      setup.channels = description_.height;
      setup.extradata = aacConfig_;
      break;
    case TrackKind::kData:
    case TrackKind::kUnusable:
      break;
  }
  return setup;
}

// The times are copied as they came, even when unset; ResolveTime settles them later. The
// duration's unit depends on the kind: 100 ns for video, one sample for audio, so it must be read
// together with durationBase.
PrepareResult MuxerTrack::Prepare(const kelvo::SampleRecord& sample, int64_t extra, PreparedPacket& out,
                                  H264ParameterSets& inBand) const {
  const std::span<const uint8_t> payload = Blob(sample.data.payload, sample.data.length);
  if (payload.empty()) return PrepareResult::kEmpty;
  out.presentationTime = sample.presentationTime;
  out.decodeTime = sample.decodeTime;
  switch (Kind()) {
    case TrackKind::kH264Video:
      out.duration = VideoDuration(sample);
      out.durationBase = k100ns;
      return PrepareH264(payload, out, inBand);
    case TrackKind::kHevcVideo:
      out.duration = VideoDuration(sample);
      out.durationBase = k100ns;
      return PrepareHevc(payload, out);
    case TrackKind::kAv1Video:
      out.duration = VideoDuration(sample);
      out.durationBase = k100ns;
      // A temporal unit that carries a sequence header is taken as a key frame; the frame headers
      // are not examined.
      out.keyframe = HasAv1SequenceHeader(payload);
      return CopyPayload(payload, out);
    case TrackKind::kAacAudio:
      out.keyframe = true;
      // A positive extra is the packet's length in samples per channel. At 48000 Hz the default of
      // 1024 lasts about 21.3 ms.
      out.duration = extra > 0 ? extra : kAacFrameSamples;
      out.durationBase = AVRational{1, description_.width};
      return CopyPayload(payload, out);
    case TrackKind::kPcmAudio:
      out.keyframe = true;
      // Bytes become samples per channel: 3840 bytes of stereo are 3840 / (2 * 2) = 960 samples,
      // 20 ms at 48000 Hz. The channel count must not be zero.
      out.duration = static_cast<int64_t>(payload.size()) / (kBytesPerPcmSample * description_.height);
      out.durationBase = AVRational{1, description_.width};
      return CopyPayload(payload, out);
    case TrackKind::kData:
    case TrackKind::kUnusable:
      break;
  }
  return PrepareResult::kEmpty;
}

PrepareResult MuxerTrack::PrepareH264(std::span<const uint8_t> payload, PreparedPacket& out,
                                      H264ParameterSets& inBand) const {
  // MPEG-TS keeps the Annex B payload: its slice data need not be read.
  const bool annexB = framing_ == H264Framing::kAnnexB;
  const std::vector<NalUnit> units = annexB ? SplitAnnexBUntilSlice(payload) : SplitAnnexB(payload);
  if (units.empty()) return PrepareResult::kNotAnnexB;
  out.keyframe = HasIdrSlice(units);
  // Handed out rather than stored, because this method runs without the lock; AdoptInBand is the
  // step that changes the track.
  inBand.Collect(units);
  if (annexB) return CopyPayload(payload, out);
  // The size is worked out first because the packet is allocated once and WriteLengthPrefixed
  // fills it from the same units.
  const size_t size = LengthPrefixedSize(units);
  out.packet = AllocatePacket(static_cast<int>(size));
  if (!out.packet) return PrepareResult::kOutOfMemory;
  WriteLengthPrefixed(units, out.packet->data);
  return PrepareResult::kReady;
}

PrepareResult MuxerTrack::PrepareHevc(std::span<const uint8_t> payload, PreparedPacket& out) const {
  // The units serve only to check the framing and find key frames; the payload stays Annex B, like
  // the extradata from Setup.
  const std::vector<NalUnit> units = SplitAnnexB(payload);
  if (units.empty()) return PrepareResult::kNotAnnexB;
  out.keyframe = HasHevcRandomAccessPicture(units);
  return CopyPayload(payload, out);
}

// At 30 frames per second the fallback is 333333 units. With no rate either, the result is 0, and
// HoldBack puts in the real gap when the next frame arrives.
int64_t MuxerTrack::VideoDuration(const kelvo::SampleRecord& sample) const noexcept {
  if (sample.duration > 0) return sample.duration;
  // The filters leave packet durations at 0; a frame lasts one interval.
  if (description_.frameRate > 0.0) return std::llround(1e7 / description_.frameRate);
  return 0;
}

// Called again for each part. The clock starts afresh, but nextTime_ and a held packet are left
// alone, so ResolveTime goes on counting in the recording's time.
void MuxerTrack::PlaceInFile(int streamIndex, AVRational timeBase, bool strictTimes) noexcept {
  placement_ = Placement::kInFile;
  streamIndex_ = streamIndex;
  // Each part of a split recording has a time line of its own.
  clock_ = TrackClock{};
  // Two pictures at one time would show as one: video times rise in every container.
  clock_.Setup(timeBase, strictTimes || IsVideo(Kind()));
  // The fresh clock has lost its frame interval, so it is set again at each placement; with an
  // unknown rate it stays unset.
  if (IsVideo(Kind()) && description_.frameRate > 0.0) {
    clock_.SetFrameInterval(1e7 / description_.frameRate);
  }
}

int64_t MuxerTrack::ResolveTime(const PreparedPacket& packet) noexcept {
  const bool mayPrecedeStart = Kind() == TrackKind::kAacAudio;
  // For AAC only the kTimeNotSet mark means unset, so -213333 is a real time there; for other
  // kinds a negative value falls through to the next choice.
  const auto isSet = [&](int64_t value) { return mayPrecedeStart ? value != kelvo::kTimeNotSet : value >= 0; };
  int64_t time = isSet(packet.presentationTime) ? packet.presentationTime
                 : isSet(packet.decodeTime)     ? packet.decodeTime
                                                : nextTime_;
  // Updated even when the packet had its own time. After an AAC packet at 10000000 with 1024
  // samples at 48000 Hz, a packet without times is placed at 10213333.
  nextTime_ = time + av_rescale_q(packet.duration, packet.durationBase, k100ns);
  return time;
}

PacketPtr MuxerTrack::HoldBack(PacketPtr packet) noexcept {
  PacketPtr previous = std::move(held_);
  held_ = std::move(packet);
  // A null packet hands back the held one with its duration untouched, since there is no next time
  // to fit it to.
  if (!previous || !held_) return previous;
  // Both dts values and the duration must be in one time base. For a held packet at 0 with
  // duration 33, a next one at 40 stretches video to 40 and leaves audio at 33; a next one at 30
  // shortens either to 30.
  const int64_t gap = held_->dts - previous->dts;
  // A video frame shows until the next one; audio that stops early has a
  // gap of silence after it, so its own length stays.
  if (IsVideo(Kind()) || gap < previous->duration) previous->duration = gap;
  return previous;
}

}  // namespace broker::mux
