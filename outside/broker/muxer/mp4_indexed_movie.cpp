/*
 * Rebuilds the early moov as a complete one by copying its boxes in order and replacing what
 * depends on time or on fragments. BuildIndexedMovie goes over the moov's children twice: first a
 * TrackBuilder per trak reads its headers and edits and settles its duration, then everything is
 * written. The split is needed because mvhd carries the longest duration and can stand before the
 * traks. Header tails point into the early moov's bytes instead of copying them, so these must
 * stay alive and unchanged until the writing is done.
 */
#include "mp4_indexed_movie.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "mp4_chapter_box.h"
#include "mp4_sample_table.h"

namespace broker::mux::mp4 {

namespace {

constexpr BoxType kMoov = MakeBoxType("moov");
constexpr BoxType kMvhd = MakeBoxType("mvhd");
constexpr BoxType kMvex = MakeBoxType("mvex");
constexpr BoxType kTrak = MakeBoxType("trak");
constexpr BoxType kTkhd = MakeBoxType("tkhd");
constexpr BoxType kEdts = MakeBoxType("edts");
constexpr BoxType kElst = MakeBoxType("elst");
constexpr BoxType kMdia = MakeBoxType("mdia");
constexpr BoxType kMdhd = MakeBoxType("mdhd");
constexpr BoxType kMinf = MakeBoxType("minf");
constexpr BoxType kStbl = MakeBoxType("stbl");
constexpr BoxType kUdta = MakeBoxType("udta");

// The common head of mvhd, tkhd and mdhd: two dates, then the time scale
// (mvhd, mdhd) or the track id and a reserved word (tkhd), then the
// duration; the rest is kept as it is.
struct TimedHeader {
  uint32_t flags = 0;
  uint64_t creation = 0;
  uint64_t modification = 0;
  uint32_t middle[2] = {0, 0};
  int middleCount = 1;
  uint64_t duration = 0;
  const uint8_t* tail = nullptr;
  size_t tailSize = 0;
};

// Version 1 stores the dates and the duration in 64 bits, version 0 in 32; the words between are
// 32 bits in both. middleCount may be at most 2, the room in middle.
bool ReadTimedHeader(const BoxView& box, int middleCount, TimedHeader& header) {
  ByteReader reader(box.Body(), box.BodySize());
  const uint32_t versionAndFlags = reader.U32();
  const bool wide = (versionAndFlags >> 24) == 1;
  header.flags = versionAndFlags & 0xFFFFFF;
  header.creation = wide ? reader.U64() : reader.U32();
  header.modification = wide ? reader.U64() : reader.U32();
  header.middleCount = middleCount;
  for (int i = 0; i < middleCount; ++i) header.middle[i] = reader.U32();
  header.duration = wide ? reader.U64() : reader.U32();
  if (!reader.ok()) return false;
  header.tail = box.Body() + reader.Offset();
  header.tailSize = reader.Left();
  return true;
}

void WriteTimedHeader(BoxWriter& out, BoxType type, const TimedHeader& header) {
  constexpr uint64_t kNarrow = std::numeric_limits<uint32_t>::max();
  // The version is chosen anew from the values, not kept: a duration that grows past 4294967295
  // widens the dates along with it, as one version covers all three. The tail has the same form in
  // both.
  const bool wide = header.creation > kNarrow || header.modification > kNarrow || header.duration > kNarrow;
  out.OpenFull(type, wide ? 1 : 0, header.flags);
  const auto time = [&](uint64_t value) { wide ? out.U64(value) : out.U32(static_cast<uint32_t>(value)); };
  time(header.creation);
  time(header.modification);
  for (int i = 0; i < header.middleCount; ++i) out.U32(header.middle[i]);
  time(header.duration);
  out.Bytes(header.tail, header.tailSize);
  out.Close();
}

struct Edit {
  uint64_t segmentDuration = 0;  // movie time scale
  int64_t mediaTime = 0;         // media time scale; -1 for an empty edit
  uint32_t rate = 0x00010000;
};

bool ReadEdits(const BoxView& edts, std::vector<Edit>& edits) {
  std::vector<BoxView> children;
  if (!ParseChildren(edts, children)) return false;
  const BoxView* elst = FindBox(children, kElst);
  if (!elst) return true;
  ByteReader reader(elst->Body(), elst->BodySize());
  const bool wide = (reader.U32() >> 24) == 1;
  const uint32_t count = reader.U32();
  // An entry takes 12 bytes in version 0 and 20 in version 1. The smaller figure bounds the loop
  // against a bad count; a version 1 list that is still too short is caught by reader.ok() at the
  // end.
  if (count > reader.Left() / 12) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Edit edit;
    edit.segmentDuration = wide ? reader.U64() : reader.U32();
    // The cast through int32_t keeps the sign, so 0xFFFFFFFF becomes -1, an empty edit, and not
    // 4294967295.
    edit.mediaTime = wide ? static_cast<int64_t>(reader.U64()) : static_cast<int32_t>(reader.U32());
    edit.rate = reader.U32();
    edits.push_back(edit);
  }
  return reader.ok();
}

void WriteEdits(BoxWriter& out, const std::vector<Edit>& edits) {
  const bool wide = std::any_of(edits.begin(), edits.end(), [](const Edit& e) {
    return e.segmentDuration > std::numeric_limits<uint32_t>::max() ||
           e.mediaTime > std::numeric_limits<int32_t>::max() || e.mediaTime < std::numeric_limits<int32_t>::min();
  });
  out.Open(kEdts);
  out.OpenFull(kElst, wide ? 1 : 0, 0);
  out.U32(static_cast<uint32_t>(edits.size()));
  for (const Edit& edit : edits) {
    wide ? out.U64(edit.segmentDuration) : out.U32(static_cast<uint32_t>(edit.segmentDuration));
    wide ? out.U64(static_cast<uint64_t>(edit.mediaTime)) : out.U32(static_cast<uint32_t>(edit.mediaTime));
    out.U32(edit.rate);
  }
  out.Close();
  out.Close();
}

// av_rescale rounds to the nearest unit and keeps the product from overflowing in between: 1001 at
// 30000 per second becomes 33 at 1000. A time scale of 0 gives 0 instead of a division by zero.
uint64_t Rescale(uint64_t value, uint32_t from, uint32_t to) {
  if (from == 0) return 0;
  return static_cast<uint64_t>(av_rescale(static_cast<int64_t>(value), to, from));
}

// One trak of the early moov and what the new one says about its time.
class TrackBuilder {
 public:
  TrackBuilder(const BoxView& trak, uint32_t movieTimescale, const std::map<uint32_t, TrackFragments>& tracks)
      : trak_(trak), movieTimescale_(movieTimescale), tracks_(tracks) {}

  // The order of the steps matters: the fragments are looked up first because the edits depend on
  // them, an open edit added by the shift is filled next, and the track's duration is summed last.
  bool Read(std::string& problem) {
    const BoxView* tkhd = nullptr;
    const BoxView* mdhd = nullptr;
    if (ParseChildren(trak_, children_)) tkhd = FindBox(children_, kTkhd);
    if (const BoxView* mdia = FindBox(children_, kMdia); mdia && ParseChildren(*mdia, media_))
      mdhd = FindBox(media_, kMdhd);
    if (!tkhd || !mdhd || !ReadTimedHeader(*tkhd, 2, trackHeader_) || !ReadTimedHeader(*mdhd, 1, mediaHeader_)) {
      problem = "a trak box has no readable tkhd or mdhd";
      return false;
    }
    // middle[0] is the track id here; in mediaHeader_ it is the time scale.
    const auto found = tracks_.find(trackHeader_.middle[0]);
    if (found != tracks_.end()) fragments_ = &found->second;
    // A track without fragments gets duration 0 and, in the end, an empty sample table.
    mediaHeader_.duration = fragments_ ? fragments_->endDecodeTime - fragments_->firstDecodeTime : 0;
    if (const BoxView* edts = FindBox(children_, kEdts); edts && !ReadEdits(*edts, edits_)) {
      problem = "an edit list is malformed";
      return false;
    }
    MoveEditsToTheTable();
    FillOpenEdit();
    trackHeader_.duration = PresentationDuration();
    return true;
  }

  uint64_t Duration() const noexcept { return trackHeader_.duration; }

  void Write(BoxWriter& out) const {
    out.Open(kTrak);
    const bool hadEdits = FindBox(children_, kEdts) != nullptr;
    for (const BoxView& box : children_) {
      if (box.type == kTkhd) {
        WriteTimedHeader(out, kTkhd, trackHeader_);
        // MoveEditsToTheTable may have made edits for a trak without an edts; they go right after
        // tkhd.
        if (!hadEdits && !edits_.empty()) WriteEdits(out, edits_);
      } else if (box.type == kEdts) {
        WriteEdits(out, edits_);
      } else if (box.type == kMdia) {
        WriteMedia(out);
      } else {
        out.Box(box);
      }
    }
    out.Close();
  }

 private:
  uint32_t MediaTimescale() const noexcept { return mediaHeader_.middle[0]; }

  // Where the last picture stops showing: with reordered frames later
  // than where the last one is decoded.
  uint64_t CompositionEnd() const {
    if (!fragments_) return 0;
    int64_t decode = 0;
    int64_t end = 0;
    // Durations of 10 with offsets 10, 30 and 10 show until 20, 50 and 40, so the end is 50
    // although decoding ends at 30.
    for (const IndexedSample& sample : fragments_->samples) {
      end = std::max(end, decode + sample.compositionOffset + int64_t{sample.duration});
      decode += sample.duration;
    }
    return static_cast<uint64_t>(end);
  }

  // The sample table starts at media time 0 where the fragments started
  // at their first decode time; the edits follow it.
  void MoveEditsToTheTable() {
    const int64_t shift = fragments_ ? static_cast<int64_t>(fragments_->firstDecodeTime) : 0;
    if (shift == 0) return;
    if (edits_.empty()) {
      // A late start becomes a pause: a first decode time of 45000 at 90000 per second gives an
      // empty edit of 500 in a movie scale of 1000. The second edit plays from media time 0, and
      // its zero length is filled in by FillOpenEdit.
      edits_.push_back(Edit{Rescale(static_cast<uint64_t>(shift), MediaTimescale(), movieTimescale_), -1});
      edits_.push_back(Edit{0, 0});
      return;
    }
    for (Edit& edit : edits_) {
      // Empty edits keep their -1. An edit that began before the first fragment is held at 0: with
      // a shift of 3000, media time 4024 becomes 1024 and 2000 becomes 0.
      if (edit.mediaTime >= 0) edit.mediaTime = std::max<int64_t>(0, edit.mediaTime - shift);
    }
  }

  // A fragmented file's last edit may say 0 for "to the end of the
  // fragments"; an indexed file needs its length.
  void FillOpenEdit() {
    if (edits_.empty()) return;
    Edit& last = edits_.back();
    if (last.segmentDuration != 0 || last.mediaTime < 0) return;
    const uint64_t start = static_cast<uint64_t>(last.mediaTime);
    const uint64_t end = CompositionEnd();
    // An edit from 1024 with the pictures ending at 49024 spans 48000, which is 1000 in a movie
    // scale of 1000 when the media runs at 48000 per second.
    last.segmentDuration = Rescale(end > start ? end - start : 0, MediaTimescale(), movieTimescale_);
  }

  uint64_t PresentationDuration() const {
    if (edits_.empty()) return Rescale(mediaHeader_.duration, MediaTimescale(), movieTimescale_);
    uint64_t total = 0;
    // Empty edits count too, as the pause is part of the presentation: 500 and 2000 make 2500.
    for (const Edit& edit : edits_) total += edit.segmentDuration;
    return total;
  }

  void WriteMedia(BoxWriter& out) const {
    out.Open(kMdia);
    for (const BoxView& box : media_) {
      if (box.type == kMdhd)
        WriteTimedHeader(out, kMdhd, mediaHeader_);
      else if (box.type == kMinf)
        WriteMediaInformation(out, box);
      else
        out.Box(box);
    }
    out.Close();
  }

  void WriteMediaInformation(BoxWriter& out, const BoxView& minf) const {
    std::vector<BoxView> children;
    ParseChildren(minf, children);
    out.Open(kMinf);
    for (const BoxView& box : children) {
      if (box.type != kStbl) {
        out.Box(box);
        continue;
      }
      static const TrackFragments kNoSamples;
      WriteSampleTable(out, box, fragments_ ? *fragments_ : kNoSamples);
    }
    out.Close();
  }

  const BoxView& trak_;
  uint32_t movieTimescale_;
  const std::map<uint32_t, TrackFragments>& tracks_;
  const TrackFragments* fragments_ = nullptr;
  std::vector<BoxView> children_;
  std::vector<BoxView> media_;
  TimedHeader trackHeader_;
  TimedHeader mediaHeader_;
  std::vector<Edit> edits_;
};

}  // namespace

bool BuildIndexedMovie(const std::vector<uint8_t>& fragmentedMovie, const std::map<uint32_t, TrackFragments>& tracks,
                       std::vector<uint8_t>& movie, std::string& problem, const std::vector<Chapter>& chapters) {
  std::vector<BoxView> top;
  std::vector<BoxView> children;
  if (!ParseBoxes(fragmentedMovie.data(), fragmentedMovie.size(), top) || top.size() != 1 || top[0].type != kMoov ||
      !ParseChildren(top[0], children)) {
    problem = "the moov box is malformed";
    return false;
  }
  const BoxView* mvhd = FindBox(children, kMvhd);
  TimedHeader movieHeader;
  if (!mvhd || !ReadTimedHeader(*mvhd, 1, movieHeader)) {
    problem = "the moov box has no readable mvhd";
    return false;
  }
  std::vector<TrackBuilder> builders;
  builders.reserve(children.size());
  for (const BoxView& box : children) {
    if (box.type != kTrak) continue;
    builders.emplace_back(box, movieHeader.middle[0], tracks);
    if (!builders.back().Read(problem)) return false;
    // Starts from the early mvhd's duration, so the result can only grow.
    movieHeader.duration = std::max(movieHeader.duration, builders.back().Duration());
  }
  BoxWriter out;
  out.Open(kMoov);
  size_t nextTrack = 0;
  // Traks come up in the same order as in the pass above, so nextTrack finds the builder for each.
  for (const BoxView& box : children) {
    if (box.type == kMvhd)
      WriteTimedHeader(out, kMvhd, movieHeader);
    else if (box.type == kTrak)
      builders[nextTrack++].Write(out);
    else if (box.type == kUdta && !chapters.empty())
      WriteUserDataWithChapters(out, &box, chapters);
    else if (box.type != kMvex)
      out.Box(box);
  }
  if (!chapters.empty() && !FindBox(children, kUdta)) WriteUserDataWithChapters(out, nullptr, chapters);
  if (!out.Close()) {
    problem = "the sample tables outgrow a moov box";
    return false;
  }
  movie = out.Take();
  return true;
}

}  // namespace broker::mux::mp4
