// The fragment reader takes each sample's duration, size, sync flag and
// composition offset from the trun, the tfhd or the trex, in that order,
// finds each run's data from the base its flags name, and keeps decode
// times continuous across fragments.
#include "mp4_fragment_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "mp4_box.h"
#include "mp4_box_file.h"
#include "probe.h"

namespace muxer_test {
namespace {

using broker::mux::mp4::BoxWriter;
using broker::mux::mp4::MakeBoxType;

// The bit in a sample's flags that says it is not a sync sample; flags of 0 therefore mean a key
// frame.
constexpr uint32_t kNonSync = 0x10000;
// The tfhd flag that makes run offsets count from the start of the enclosing moof.
constexpr uint32_t kBaseIsMoof = 0x020000;

// ftyp, then a moov whose mvex gives tracks 1 and 2 the defaults
// duration 10, size 100, non-sync.
void WriteFileStart(BoxWriter& out) {
  out.Open(MakeBoxType("ftyp"));
  out.U32(MakeBoxType("isom"));
  out.U32(0);
  out.Close();
  out.Open(MakeBoxType("moov"));
  out.Open(MakeBoxType("mvex"));
  for (uint32_t track = 1; track <= 2; ++track) {
    // The words after the track id are the sample description index, then the default duration,
    // size and flags. Their values differ from those the cases put in tfhd and trun, so a wrong
    // source shows up in the result.
    out.OpenFull(MakeBoxType("trex"), 0, 0);
    out.U32(track);
    out.U32(1);
    out.U32(10);
    out.U32(100);
    out.U32(kNonSync);
    out.Close();
  }
  out.Close();
  out.Close();
}

// tfhd with the given flags and fields, then tfdt when decodeTime >= 0.
void OpenFragment(BoxWriter& out, uint32_t track, uint32_t flags, const std::vector<uint32_t>& fields = {},
                  int64_t decodeTime = -1) {
  // Leaves the traf open so that the caller can add its runs. The caller then closes the traf and
  // after it the moof, which is why the cases end in two Close calls.
  out.Open(MakeBoxType("traf"));
  out.OpenFull(MakeBoxType("tfhd"), 0, flags);
  out.U32(track);
  // The fields go out as they are, in the order the format gives them, and nothing checks them
  // against the flags. A 64-bit field takes two words, the high one first.
  for (const uint32_t field : fields) out.U32(field);
  out.Close();
  if (decodeTime >= 0) {
    // Version 1 of the box has a 64-bit decode time, which is why it is written with U64.
    out.OpenFull(MakeBoxType("tfdt"), 1, 0);
    out.U64(static_cast<uint64_t>(decodeTime));
    out.Close();
  }
}

// Writes a trun. The fields are the optional words that the flags announce: the data offset, the
// first sample's flags, then the words of each sample in turn. With flags 0xF01 and two samples
// that is 1 + 2 * 4 = 9 words.
void Run(BoxWriter& out, uint8_t version, uint32_t flags, uint32_t count, const std::vector<uint32_t>& fields) {
  out.OpenFull(MakeBoxType("trun"), version, flags);
  out.U32(count);
  for (const uint32_t field : fields) out.U32(field);
  out.Close();
}

struct Expected {
  uint32_t duration;
  uint32_t size;
  int32_t compositionOffset;
  bool sync;
};

// Offsets are given relative to a moof, so a case need not know how many bytes stand before it in
// the file.
struct ExpectedRun {
  int moof;  // which moof its offset counts from
  uint64_t fromMoof;
  uint32_t count;
};

// The expected samples and runs are those of the one track named here, even where the fragments
// also hold another track.
struct FragmentCase {
  const char* name;
  void (*write)(BoxWriter& out);  // the moof boxes
  uint32_t track;
  std::vector<Expected> samples;
  std::vector<ExpectedRun> runs;
};

void PrintTo(const FragmentCase& c, std::ostream* out) { *out << c.name; }

class Mp4FragmentIndexTest : public testing::TestWithParam<FragmentCase> {};

TEST_P(Mp4FragmentIndexTest, SamplesAndRunsAreReadAsTheFlagsSay) {
  const FragmentCase& c = GetParam();
  BoxWriter out;
  WriteFileStart(out);
  c.write(out);
  // 4096 bytes of payload give the runs room to end inside the file; the farthest one ends 500
  // bytes after its moof. The bytes can be zeros because only offsets and sizes are compared, not
  // what the samples contain.
  out.Open(MakeBoxType("mdat"));
  for (int i = 0; i < 1024; ++i) out.U32(0);
  out.Close();
  // Catches a case with a missing or extra Close before the reader sees boxes of the wrong size.
  ASSERT_TRUE(out.Balanced());
  const std::vector<uint8_t> bytes = out.Take();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "fragments.mp4";
  // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
  // flushed and the file is closed before BoxFile opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  broker::mux::mp4::BoxFile file;
  ASSERT_TRUE(file.Open(path.string()));
  broker::mux::mp4::FragmentedLayout layout;
  std::string problem;
  ASSERT_TRUE(broker::mux::mp4::ReadFragmentedLayout(file, layout, problem)) << problem;
  // Collects the moof offsets in file order, which is the numbering that ExpectedRun uses.
  std::vector<uint64_t> moofs;
  for (const auto& box : layout.boxes) {
    if (box.type == MakeBoxType("moof")) moofs.push_back(box.offset);
  }
  const broker::mux::mp4::TrackFragments& track = layout.tracks[c.track];
  // The counts are asserted first because the loop indexes both lists.
  ASSERT_EQ(track.samples.size(), c.samples.size());
  for (size_t i = 0; i < c.samples.size(); ++i) {
    EXPECT_EQ(track.samples[i].duration, c.samples[i].duration) << "sample " << i;
    EXPECT_EQ(track.samples[i].size, c.samples[i].size) << "sample " << i;
    EXPECT_EQ(track.samples[i].compositionOffset, c.samples[i].compositionOffset) << "sample " << i;
    EXPECT_EQ(track.samples[i].sync, c.samples[i].sync) << "sample " << i;
  }
  ASSERT_EQ(track.runs.size(), c.runs.size());
  for (size_t i = 0; i < c.runs.size(); ++i) {
    ASSERT_LT(static_cast<size_t>(c.runs[i].moof), moofs.size());
    // Turns the relative offset into a place in the file: with a moof at 300 and fromMoof 64 the
    // run has to start at 364.
    EXPECT_EQ(track.runs[i].offset, moofs[static_cast<size_t>(c.runs[i].moof)] + c.runs[i].fromMoof) << "run " << i;
    EXPECT_EQ(track.runs[i].count, c.runs[i].count) << "run " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Mp4FragmentIndexTest,
    testing::Values(FragmentCase{"TrexDefaults",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   OpenFragment(out, 1, kBaseIsMoof);
                                   // Flag 0x1 announces a data offset and nothing else, so
                                   // duration, size and sync flag come from the trex.
                                   Run(out, 0, 0x1, 3, {200});
                                   out.Close();
                                   out.Close();
                                 },
                                 1,
                                 {{10, 100, 0, false}, {10, 100, 0, false}, {10, 100, 0, false}},
                                 {{0, 200, 3}}},
                    FragmentCase{"FragmentDefaultsOverTrex",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   // 0x38 is 0x08 for the duration, 0x10 for the size and 0x20 for
                                   // the flags, matched by 20, 50 and 0. Flags of 0 also make the
                                   // samples sync, against the trex default.
                                   OpenFragment(out, 1, kBaseIsMoof | 0x38, {20, 50, 0});
                                   Run(out, 0, 0x1, 2, {120});
                                   out.Close();
                                   out.Close();
                                 },
                                 1,
                                 {{20, 50, 0, true}, {20, 50, 0, true}},
                                 {{0, 120, 2}}},
                    FragmentCase{"PerSampleFields",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   OpenFragment(out, 1, kBaseIsMoof | 0x38, {20, 50, kNonSync});
                                   // After the data offset 64 come four words a sample: duration,
                                   // size, flags and composition offset. The first sample reads 5,
                                   // 7, 0, 3 and the second 6, 8, kNonSync, 0, and none of the
                                   // tfhd values may show through.
                                   Run(out, 0, 0xF01, 2, {64, 5, 7, 0, 3, 6, 8, kNonSync, 0});
                                   out.Close();
                                   out.Close();
                                 },
                                 1,
                                 {{5, 7, 3, true}, {6, 8, 0, false}},
                                 {{0, 64, 2}}},
                    FragmentCase{"FirstSampleFlagsMakeTheKeyFrame",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   OpenFragment(out, 1, kBaseIsMoof);
                                   // 0x5 is the data offset and the flags of the first sample. The
                                   // 0 makes that sample sync, while the two after it keep the
                                   // non-sync default of the trex.
                                   Run(out, 0, 0x5, 3, {64, 0});
                                   out.Close();
                                   out.Close();
                                 },
                                 1,
                                 {{10, 100, 0, true}, {10, 100, 0, false}, {10, 100, 0, false}},
                                 {{0, 64, 3}}},
                    FragmentCase{"SignedCompositionOffsets",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   OpenFragment(out, 1, kBaseIsMoof);
                                   // In version 1 the composition offsets are signed, so
                                   // 0xFFFFFFFE has to be read as -2 and not as a huge positive
                                   // number.
                                   Run(out, 1, 0x801, 2, {64, 0xFFFFFFFE, 4});
                                   out.Close();
                                   out.Close();
                                 },
                                 1,
                                 {{10, 100, -2, false}, {10, 100, 4, false}},
                                 {{0, 64, 2}}},
                    // Without a base flag the first traf counts from its moof, the next
                    // from where the one before ended; a trun without an offset
                    // continues the one before it.
                    FragmentCase{"RunsFollowEachOther",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   // The first run starts at 100 and holds two samples of 100
                                   // bytes, so the second starts at 300 and ends at 400. Track 2
                                   // names no base and no offset, so its run starts there,
                                   // although the data before it belongs to track 1.
                                   OpenFragment(out, 1, 0);
                                   Run(out, 0, 0x1, 2, {100});
                                   Run(out, 0, 0x0, 1, {});
                                   out.Close();
                                   OpenFragment(out, 2, 0);
                                   Run(out, 0, 0x0, 1, {});
                                   out.Close();
                                   out.Close();
                                 },
                                 2,
                                 {{10, 100, 0, false}},
                                 {{0, 400, 1}}},
                    FragmentCase{"EachFragmentCountsFromItsMoof",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   OpenFragment(out, 1, kBaseIsMoof);
                                   Run(out, 0, 0x1, 2, {100});
                                   out.Close();
                                   // The data of track 1 ends at 300 here, but the flag makes
                                   // track 2 count from the moof again, so its run is at 64 and
                                   // not at 364.
                                   OpenFragment(out, 2, kBaseIsMoof);
                                   Run(out, 0, 0x1, 1, {64});
                                   out.Close();
                                   out.Close();
                                 },
                                 2,
                                 {{10, 100, 0, false}},
                                 {{0, 64, 1}}},
                    FragmentCase{"ExplicitBaseDataOffset",
                                 [](BoxWriter& out) {
                                   out.Open(MakeBoxType("moof"));
                                   // Must be taken right after the moof is opened, when its 8
                                   // header bytes are the last ones written; going back over them
                                   // gives its offset in the file.
                                   const uint64_t moof = out.Size() - 8;
                                   // Flag 0x1 of the tfhd announces a 64-bit base counted from the
                                   // start of the file, given as high and low word. The run has no
                                   // offset of its own and so starts exactly at that base.
                                   OpenFragment(out, 1, 0x1, {0, static_cast<uint32_t>(moof + 300)});
                                   Run(out, 0, 0x0, 1, {});
                                   out.Close();
                                   out.Close();
                                 },
                                 1,
                                 {{10, 100, 0, false}},
                                 {{0, 300, 1}}},
                    // A fragment that starts later than the samples before it end: the
                    // last of them lasts until it.
                    FragmentCase{"DecodeTimeGapStretchesTheLastSample",
                                 [](BoxWriter& out) {
                                   // The first fragment covers 0 to 20 with two samples of 10, and
                                   // the second starts at 30. The missing 10 go to the sample
                                   // before the gap, which becomes 20 long, so the summed
                                   // durations still lead to 30.
                                   for (int64_t start : {int64_t{0}, int64_t{30}}) {
                                     out.Open(MakeBoxType("moof"));
                                     OpenFragment(out, 1, kBaseIsMoof, {}, start);
                                     Run(out, 0, 0x1, 2, {64});
                                     out.Close();
                                     out.Close();
                                   }
                                 },
                                 1,
                                 {{10, 100, 0, false}, {20, 100, 0, false}, {10, 100, 0, false}, {10, 100, 0, false}},
                                 {{0, 64, 2}, {1, 64, 2}}}),
    [](const testing::TestParamInfo<FragmentCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
