/*
 * Sorts a settings head into a kind of track. DescribeTrack copies the head's fields first and
 * then chooses by stream type: data is accepted as it is, video is matched by FOURCC, and audio
 * goes on to DescribeAudio. The kind starts as unusable, so a branch that recognises nothing only
 * has to set the problem text.
 */
#include "track_description.h"

#include "kelvo/identifiers.h"

namespace broker::mux {

namespace {

// Works on its own copy of the track, whose common fields DescribeTrack has already filled in.
TrackDescription DescribeAudio(TrackDescription track) {
  if (track.fourcc == kelvo::fourcc::kAac) {
    track.kind = TrackKind::kAacAudio;
  } else if (track.fourcc == kelvo::fourcc::kPcm) {
    track.kind = TrackKind::kPcmAudio;
  } else {
    track.problem = "audio FOURCC is neither 'AAC ' nor 'PCM '";
    // Leaves before the range check, so the FOURCC problem is the one reported.
    return track;
  }
  // Width holds the sample rate and height the channel count: 48000 by 2 passes, while 48000 by 9
  // exceeds kMaxAudioChannels.
  if (track.width <= 0 || track.height <= 0 || track.height > kMaxAudioChannels) {
    // The FOURCC has already set an audio kind, which must be taken back or the track would pass
    // as usable.
    track.kind = TrackKind::kUnusable;
    track.problem = "audio head has no usable sample rate (width) and channel count (height, 1 to 8)";
  }
  return track;
}

}  // namespace

bool IsH264Code(uint32_t fourcc) noexcept {
  namespace f = kelvo::fourcc;
  switch (fourcc) {
    case f::kSoftwareH264:
    case f::kNvidiaH264:
    case f::kIntelH264:
    case f::kE264:
    case f::kCAMF:
    case f::kIXBX:
    case f::kAAVC:
    case f::kVT64:
    case f::kVTHW:
    case f::kCVTB:
    case f::kUREG:
    case f::kH264:
      return true;
    default:
      return false;
  }
}

TrackDescription DescribeTrack(const kelvo::SettingsHead* head) {
  TrackDescription track;
  // Without a head the other fields keep their defaults, and the stream type stays 0 although the
  // track is not data; callers must go by the kind.
  if (!head) {
    track.problem = "no settings head";
    return track;
  }
  track.streamType = head->streamType;
  track.fourcc = head->fourcc;
  track.width = head->width;
  track.height = head->height;
  track.frameRate = head->frameRate;
  switch (head->streamType) {
    case kelvo::kStreamTypeExtraData:
      // The FOURCC is not checked for data.
      track.kind = TrackKind::kData;
      return track;
    case kelvo::kStreamTypeVideo:
      if (IsH264Code(head->fourcc)) {
        track.kind = TrackKind::kH264Video;
      } else if (head->fourcc == kelvo::fourcc::kSoftwareHevc) {
        track.kind = TrackKind::kHevcVideo;
      } else if (head->fourcc == kelvo::fourcc::kSoftwareAv1) {
        track.kind = TrackKind::kAv1Video;
      } else {
        track.problem = "video FOURCC is not an H.264, HEVC or AV1 code";
      }
      return track;
    case kelvo::kStreamTypeAudio:
      return DescribeAudio(track);
    default:
      track.problem = "stream type is not 0, 2 or 3";
      return track;
  }
}

bool IsAudio(TrackKind kind) noexcept { return kind == TrackKind::kAacAudio || kind == TrackKind::kPcmAudio; }

bool IsVideo(TrackKind kind) noexcept {
  return kind == TrackKind::kH264Video || kind == TrackKind::kHevcVideo || kind == TrackKind::kAv1Video;
}

// Data and unusable tracks are both outside this group.
bool IsMedia(TrackKind kind) noexcept { return IsVideo(kind) || IsAudio(kind); }

const char* TrackKindName(TrackKind kind) noexcept {
  switch (kind) {
    case TrackKind::kH264Video:
      return "H.264 video";
    case TrackKind::kHevcVideo:
      return "HEVC video";
    case TrackKind::kAv1Video:
      return "AV1 video";
    case TrackKind::kAacAudio:
      return "AAC audio";
    case TrackKind::kPcmAudio:
      return "PCM audio";
    case TrackKind::kData:
      return "data";
    case TrackKind::kUnusable:
      // Shares the final return with values outside the enumeration.
      break;
  }
  return "unusable";
}

}  // namespace broker::mux
