/*
 * Walks the boxes of a fragmented MP4 and collects, track by track, the duration, size, sync state
 * and file position of the samples its fragments describe. ReadFragmentedLayout lists the
 * top-level boxes, loads the first moov, takes the per-track defaults from its mvex, then feeds
 * each moof in file order to one FragmentReader. The order matters, because a track fragment may
 * continue the position or the time of what came before it. The results gather in the caller's
 * FragmentedLayout, which may be partly filled when the answer is false.
 */
#include "mp4_fragment_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace broker::mux::mp4 {

namespace {

constexpr BoxType kMoov = MakeBoxType("moov");
constexpr BoxType kMoof = MakeBoxType("moof");
constexpr BoxType kMvex = MakeBoxType("mvex");
constexpr BoxType kTrex = MakeBoxType("trex");
constexpr BoxType kTraf = MakeBoxType("traf");
constexpr BoxType kTfhd = MakeBoxType("tfhd");
constexpr BoxType kTfdt = MakeBoxType("tfdt");
constexpr BoxType kTrun = MakeBoxType("trun");

// Track fragment header flags.
constexpr uint32_t kBaseDataOffset = 0x000001;
constexpr uint32_t kDescriptionIndex = 0x000002;
constexpr uint32_t kDefaultDuration = 0x000008;
constexpr uint32_t kDefaultSize = 0x000010;
constexpr uint32_t kDefaultFlags = 0x000020;
constexpr uint32_t kBaseIsMoof = 0x020000;
// Track run flags.
constexpr uint32_t kDataOffset = 0x000001;
constexpr uint32_t kFirstSampleFlags = 0x000004;
constexpr uint32_t kSampleDuration = 0x000100;
constexpr uint32_t kSampleSize = 0x000200;
constexpr uint32_t kSampleFlags = 0x000400;
constexpr uint32_t kSampleCompositionOffset = 0x000800;
// Sample flags.
constexpr uint32_t kNonSync = 0x010000;

struct SampleDefaults {
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// Each size leads to the next header. Requiring a size of at least the header just read keeps the
// offset moving, and comparing with the bytes left, not with offset + size, cannot overflow.
bool ReadTopLevelBoxes(BoxFile& file, FragmentedLayout& layout, std::string& problem) {
  layout.fileSize = file.Size();
  std::vector<uint8_t> header;
  uint64_t offset = 0;
  while (offset < layout.fileSize) {
    const size_t available = static_cast<size_t>(std::min<uint64_t>(16, layout.fileSize - offset));
    if (available < 8 || !file.ReadAt(offset, available, header)) {
      problem = "a box header is cut off";
      return false;
    }
    ByteReader reader(header.data(), header.size());
    uint64_t size = reader.U32();
    const BoxType type = reader.U32();
    if (size == 1) size = reader.U64();
    // Size 0 means the box runs to the end of the file: at offset 900 of a 1000-byte file it
    // becomes 100.
    if (size == 0) size = layout.fileSize - offset;
    if (!reader.ok() || size < reader.Offset() || size > layout.fileSize - offset) {
      problem = "box '" + BoxTypeName(type) + "' runs past the end of the file";
      return false;
    }
    layout.boxes.push_back(TopLevelBox{type, offset, size});
    offset += size;
  }
  return true;
}

// The map also decides which tracks may have fragments, as ReadTrackFragment rejects an id that is
// not in it. A missing mvex gives an empty map, a trex that is cut off is left out, and the last
// of two for one track wins.
std::map<uint32_t, SampleDefaults> TrackDefaults(const std::vector<BoxView>& movieChildren) {
  std::map<uint32_t, SampleDefaults> defaults;
  const BoxView* mvex = FindBox(movieChildren, kMvex);
  std::vector<BoxView> extends;
  if (!mvex || !ParseChildren(*mvex, extends)) return defaults;
  for (const BoxView& box : extends) {
    if (box.type != kTrex) continue;
    ByteReader reader(box.Body(), box.BodySize());
    reader.U32();  // version and flags
    const uint32_t trackId = reader.U32();
    reader.U32();  // sample description index
    SampleDefaults values;
    values.duration = reader.U32();
    values.size = reader.U32();
    values.flags = reader.U32();
    if (reader.ok()) defaults[trackId] = values;
  }
  return defaults;
}

// Reads the track fragments of each moof in turn into the layout's tracks.
class FragmentReader {
 public:
  FragmentReader(FragmentedLayout& layout, const std::map<uint32_t, SampleDefaults>& defaults)
      : layout_(layout), defaults_(defaults) {}

  bool ReadMovieFragment(uint64_t moofOffset, const std::vector<uint8_t>& moof, std::string& problem) {
    std::vector<BoxView> top;
    std::vector<BoxView> children;
    if (!ParseBoxes(moof.data(), moof.size(), top) || top.size() != 1 || !ParseChildren(top[0], children)) {
      problem = "a moof box is malformed";
      return false;
    }
    uint64_t dataEnd = moofOffset;
    for (const BoxView& box : children) {
      if (box.type == kTraf && !ReadTrackFragment(box, moofOffset, dataEnd, problem)) return false;
    }
    return true;
  }

 private:
  // dataEnd is where the previous traf's data ended (the moof for the
  // first), and becomes where this one's ends.
  bool ReadTrackFragment(const BoxView& traf, uint64_t moofOffset, uint64_t& dataEnd, std::string& problem) {
    std::vector<BoxView> children;
    const BoxView* tfhd = nullptr;
    if (ParseChildren(traf, children)) tfhd = FindBox(children, kTfhd);
    if (!tfhd) {
      problem = "a traf box has no readable tfhd";
      return false;
    }
    ByteReader header(tfhd->Body(), tfhd->BodySize());
    const uint32_t flags = header.U32() & 0xFFFFFF;
    const uint32_t trackId = header.U32();
    const auto found = defaults_.find(trackId);
    if (found == defaults_.end()) {
      problem = "a fragment names track " + std::to_string(trackId) + ", which the moov does not extend";
      return false;
    }
    SampleDefaults defaults = found->second;
    // Three ways to place the data: an explicit offset wins, then the start of the moof, else the
    // end of the previous track fragment's data.
    uint64_t base = dataEnd;
    if (flags & kBaseDataOffset)
      base = header.U64();
    else if (flags & kBaseIsMoof)
      base = moofOffset;
    // The optional fields lie in this fixed order, so the description index has to be read past
    // even though its value is not used; otherwise the next field would be taken from its place.
    if (flags & kDescriptionIndex) header.U32();
    if (flags & kDefaultDuration) defaults.duration = header.U32();
    if (flags & kDefaultSize) defaults.size = header.U32();
    if (flags & kDefaultFlags) defaults.flags = header.U32();
    if (!header.ok()) {
      problem = "a tfhd box is cut off";
      return false;
    }
    TrackFragments& track = layout_.tracks[trackId];
    if (const BoxView* tfdt = FindBox(children, kTfdt)) {
      ByteReader time(tfdt->Body(), tfdt->BodySize());
      const uint8_t version = time.U8();
      time.Skip(3);
      const uint64_t decodeTime = version == 1 ? time.U64() : time.U32();
      // This has to come before the runs, which advance endDecodeTime from the time set here.
      if (time.ok()) MoveTo(track, decodeTime);
    }
    // base stays put for runs with a data offset, while next follows the data. With base 5000, a
    // run at offset 200 holding 300 bytes starts at 5200, and a following run without an offset
    // starts at 5500.
    uint64_t next = base;
    for (const BoxView& box : children) {
      if (box.type == kTrun && !ReadTrackRun(box, defaults, base, next, track, problem)) return false;
    }
    dataEnd = next;
    return true;
  }

  // A fragment that starts elsewhere than where the track's samples so far
  // end: the last sample lasts up to it, as far as it can.
  static void MoveTo(TrackFragments& track, uint64_t decodeTime) {
    if (track.samples.empty()) {
      track.firstDecodeTime = track.endDecodeTime = decodeTime;
      return;
    }
    // With an end of 3000 and a last duration of 1000, a fragment at 3500 makes that duration
    // 1500, and one at 2900 makes it 900. The subtraction is unsigned, and the cast turns an
    // earlier time into a negative stretch.
    const int64_t stretch = static_cast<int64_t>(decodeTime - track.endDecodeTime);
    IndexedSample& last = track.samples.back();
    const int64_t duration = int64_t{last.duration} + stretch;
    // A gap or overlap that the last duration cannot absorb leaves both values alone, and new
    // samples follow straight on. Either way endDecodeTime minus firstDecodeTime stays the sum of
    // the durations, which TrackBuilder uses as the media duration.
    if (duration < 0 || duration > int64_t{UINT32_MAX}) return;
    last.duration = static_cast<uint32_t>(duration);
    track.endDecodeTime = decodeTime;
  }

  bool ReadTrackRun(const BoxView& trun, const SampleDefaults& defaults, uint64_t base, uint64_t& next,
                    TrackFragments& track, std::string& problem) {
    ByteReader run(trun.Body(), trun.BodySize());
    const uint32_t versionAndFlags = run.U32();
    const uint32_t flags = versionAndFlags & 0xFFFFFF;
    const bool signedOffsets = (versionAndFlags >> 24) == 1;
    const uint32_t count = run.U32();
    uint64_t offset = next;
    // The data offset is signed: a run may start before its base.
    if (flags & kDataOffset) offset = base + static_cast<uint64_t>(int64_t{static_cast<int32_t>(run.U32())});
    const bool hasFirstFlags = (flags & kFirstSampleFlags) != 0;
    const uint32_t firstFlags = hasFirstFlags ? run.U32() : 0;
    // Each of the four flags in 0xF00 adds one 32-bit field per sample: 0xB00 has three bits set,
    // so 12 bytes. Dividing the bytes left by this bounds count before the loop without a product
    // that could overflow.
    const size_t perSample = 4u * static_cast<size_t>(std::popcount(flags & 0xF00));
    if (!run.ok() || (perSample > 0 && count > run.Left() / perSample)) {
      problem = "a trun box is cut off";
      return false;
    }
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
      IndexedSample sample;
      sample.duration = (flags & kSampleDuration) ? run.U32() : defaults.duration;
      sample.size = (flags & kSampleSize) ? run.U32() : defaults.size;
      uint32_t sampleFlags = (flags & kSampleFlags) ? run.U32() : defaults.flags;
      // Replaces the flags of the first sample only, after its own field, if present, has been
      // read so that the reader stays in step.
      if (i == 0 && hasFirstFlags) sampleFlags = firstFlags;
      if (flags & kSampleCompositionOffset) {
        const uint32_t value = run.U32();
        sample.compositionOffset =
            signedOffsets ? static_cast<int32_t>(value) : static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX));
      }
      sample.sync = (sampleFlags & kNonSync) == 0;
      bytes += sample.size;
      track.endDecodeTime += sample.duration;
      track.samples.push_back(sample);
    }
    // A negative data offset that reaches before the start of the file wraps to a huge number, so
    // this check catches it too.
    if (offset > layout_.fileSize || bytes > layout_.fileSize - offset) {
      problem = "a fragment's samples lie past the end of the file";
      return false;
    }
    // An empty run would make a chunk without samples; skipping it keeps the counts of the runs
    // adding up to the number of samples.
    if (count > 0) track.runs.push_back(SampleRun{offset, count});
    next = offset + bytes;
    return true;
  }

  FragmentedLayout& layout_;
  const std::map<uint32_t, SampleDefaults>& defaults_;
};

}  // namespace

bool ReadFragmentedLayout(BoxFile& file, FragmentedLayout& layout, std::string& problem) {
  layout = FragmentedLayout{};
  if (!ReadTopLevelBoxes(file, layout, problem)) return false;
  const TopLevelBox* moov = nullptr;
  // The first moov is the early one: an interrupted finish can leave a complete second one behind
  // it.
  for (const TopLevelBox& box : layout.boxes) {
    if (box.type == kMoov && !moov) moov = &box;
  }
  if (!moov || !file.ReadAt(moov->offset, static_cast<size_t>(moov->size), layout.movie)) {
    problem = "there is no readable moov box";
    return false;
  }
  std::vector<BoxView> top;
  std::vector<BoxView> movieChildren;
  if (!ParseBoxes(layout.movie.data(), layout.movie.size(), top) || top.size() != 1 ||
      !ParseChildren(top[0], movieChildren)) {
    problem = "the moov box is malformed";
    return false;
  }
  const std::map<uint32_t, SampleDefaults> defaults = TrackDefaults(movieChildren);
  // Also turns away a file that is already finished, since its new moov carries no mvex.
  if (defaults.empty()) {
    problem = "the moov box extends no track into fragments";
    return false;
  }
  FragmentReader reader(layout, defaults);
  std::vector<uint8_t> moof;
  for (const TopLevelBox& box : layout.boxes) {
    if (box.type != kMoof) continue;
    if (!file.ReadAt(box.offset, static_cast<size_t>(box.size), moof)) {
      problem = "a moof box cannot be read";
      return false;
    }
    if (!reader.ReadMovieFragment(box.offset, moof, problem)) return false;
  }
  return true;
}

}  // namespace broker::mux::mp4
