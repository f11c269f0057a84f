// The indexed moov built from an early moov and its fragments' samples:
// durations in every header, edits that reach the last picture and keep a
// late start, and sample tables that list each sample where it is.
#include "mp4_indexed_movie.h"

#include <gtest/gtest.h>

#include <optional>

#include "mp4_box.h"

namespace muxer_test {
namespace {

using broker::mux::mp4::BoxView;
using broker::mux::mp4::BoxWriter;
using broker::mux::mp4::ByteReader;
using broker::mux::mp4::IndexedSample;
using broker::mux::mp4::MakeBoxType;
using broker::mux::mp4::SampleRun;
using broker::mux::mp4::TrackFragments;

// The two scales differ so that a duration written in the wrong one is noticed: one media unit is
// 10 movie units, and a media length of 50 has to appear as 500 in mvhd and tkhd.
constexpr uint32_t kMovieTimescale = 1000;
constexpr uint32_t kMediaTimescale = 100;

void Zeros(BoxWriter& out, int count) {
  for (int i = 0; i < count; ++i) out.U8(0);
}

// A version-0 header: two dates, the middle words, a zero duration, a tail.
void TimedHeader(BoxWriter& out, const char (&type)[5], std::initializer_list<uint32_t> middle, int tail) {
  // The number of middle words decides where the duration lands. After version and flags come two
  // dates, so one middle word puts it at index 3, as in mvhd and mdhd, and two put it at index 4,
  // as in tkhd. The test reads it at those indexes.
  out.OpenFull(MakeBoxType(type), 0, 0);
  out.U32(0);
  out.U32(0);
  for (const uint32_t word : middle) out.U32(word);
  out.U32(0);
  Zeros(out, tail);
  out.Close();
}

// A fragmented moov of track 1; editStart >= 0 adds an open edit from it.
std::vector<uint8_t> EarlyMovie(int64_t editStart) {
  BoxWriter out;
  out.Open(MakeBoxType("moov"));
  TimedHeader(out, "mvhd", {kMovieTimescale}, 80);
  out.Open(MakeBoxType("trak"));
  TimedHeader(out, "tkhd", {1, 0}, 60);
  // Zero is a valid start and still writes an edit; only a negative value leaves the edts out.
  if (editStart >= 0) {
    out.Open(MakeBoxType("edts"));
    out.OpenFull(MakeBoxType("elst"), 0, 0);
    out.U32(1);
    // A duration of 0 leaves the edit open, as a writer must that does not yet know the length.
    // The words after it are the media time and the rate, 1.0 in 16.16 fixed point.
    out.U32(0);
    out.U32(static_cast<uint32_t>(editStart));
    out.U32(0x10000);
    out.Close();
    out.Close();
  }
  out.Open(MakeBoxType("mdia"));
  TimedHeader(out, "mdhd", {kMediaTimescale}, 4);
  out.Open(MakeBoxType("minf"));
  out.Open(MakeBoxType("stbl"));
  out.OpenFull(MakeBoxType("stsd"), 0, 0);
  out.U32(0xC0FFEE);  // stands for the sample entries, copied as they are
  out.Close();
  for (const char* empty : {"stts", "stsc", "stco"}) {
    // MakeBoxType takes an array of five characters, so the name is put together again with its
    // closing zero.
    out.OpenFull(MakeBoxType({empty[0], empty[1], empty[2], empty[3], 0}), 0, 0);
    out.U32(0);
    out.Close();
  }
  out.Close();
  out.Close();
  out.Close();
  out.Close();
  // Empty, but enough to show whether the builder drops the box.
  out.Open(MakeBoxType("mvex"));
  out.Close();
  out.Close();
  return out.Take();
}

// The words of a full box after its version and flags; nullopt when the
// box is missing.
struct FullBox {
  uint8_t version = 0;
  std::vector<uint32_t> words;
};

std::optional<FullBox> Find(const BoxView& from, std::vector<std::string> path) {
  const BoxView* at = &from;
  // Holds the children of each level, because the pointer to the current box leads into them.
  // Growing the outer vector moves the inner ones without moving their elements, so the pointer
  // stays valid.
  std::vector<std::vector<BoxView>> storage;
  for (const std::string& name : path) {
    storage.emplace_back();
    if (!broker::mux::mp4::ParseChildren(*at, storage.back())) return std::nullopt;
    const BoxView* found =
        broker::mux::mp4::FindBox(storage.back(), MakeBoxType({name[0], name[1], name[2], name[3], 0}));
    if (!found) return std::nullopt;
    at = found;
  }
  ByteReader reader(at->Body(), at->BodySize());
  FullBox box;
  // The first word holds the version in its top byte and the flags in the other three, which are
  // dropped.
  box.version = static_cast<uint8_t>(reader.U32() >> 24);
  while (reader.Left() >= 4) box.words.push_back(reader.U32());
  return box;
}

using Words = std::vector<uint32_t>;

// The words after a table's entry count.
Words Entries(const std::optional<FullBox>& box) {
  if (!box || box->words.empty()) return {};
  return Words(box->words.begin() + 1, box->words.end());
}

// The inputs of one movie and the tables expected from it. An optional field without a value means
// that the box must be absent, not that it goes unchecked.
struct MovieCase {
  const char* name;
  int64_t editStart;  // -1: no edts
  TrackFragments fragments;
  uint32_t movieDuration;      // mvhd and tkhd, ms
  uint32_t mediaDuration;      // mdhd
  std::optional<Words> edits;  // elst after the entry count: duration, media time, rate...
  Words timeToSample;
  std::optional<FullBox> compositionOffsets;
  // Without a value when the samples are sync throughout, since a track with no such table counts
  // as all key frames.
  std::optional<Words> syncSamples;
  // A common size stands in the first word and no list follows, as in 100, 3. When sizes differ
  // that word is 0 and the list follows the count.
  Words sampleSizes;   // size, count, sizes...
  // Three words an entry: first chunk, samples per chunk and sample description. Chunks alike
  // share an entry, so runs of 2, 2 and 1 samples give 1, 2, 1 and 3, 1, 1.
  Words chunks;        // stsc after the count
  // Two words an offset, the high one first, so 0x100000000 reads as 1, 0.
  Words chunkOffsets;  // co64 words after the count
};

void PrintTo(const MovieCase& c, std::ostream* out) { *out << c.name; }

TrackFragments Fragments(std::vector<IndexedSample> samples, std::vector<SampleRun> runs, uint64_t first = 0) {
  TrackFragments fragments;
  fragments.firstDecodeTime = first;
  fragments.endDecodeTime = first;
  // Has to run before the samples are moved away below. With a first time of 50 and durations of
  // 10 and 20 the end is 80.
  for (const IndexedSample& sample : samples) fragments.endDecodeTime += sample.duration;
  fragments.samples = std::move(samples);
  fragments.runs = std::move(runs);
  return fragments;
}

class Mp4IndexedMovieTest : public testing::TestWithParam<MovieCase> {};

TEST_P(Mp4IndexedMovieTest, HeadersEditsAndTablesDescribeTheSamples) {
  const MovieCase& c = GetParam();
  std::vector<uint8_t> movie;
  std::string problem;
  // The key 1 is the track id that EarlyMovie writes into its tkhd.
  ASSERT_TRUE(broker::mux::mp4::BuildIndexedMovie(EarlyMovie(c.editStart), {{1, c.fragments}}, movie, problem))
      << problem;
  std::vector<BoxView> top;
  ASSERT_TRUE(broker::mux::mp4::ParseBoxes(movie.data(), movie.size(), top));
  ASSERT_EQ(top.size(), 1u);
  const BoxView& moov = top[0];
  EXPECT_FALSE(Find(moov, {"mvex"})) << "no fragments announced";
  EXPECT_EQ(Find(moov, {"mvhd"})->words[3], c.movieDuration);
  EXPECT_EQ(Find(moov, {"trak", "tkhd"})->words[4], c.movieDuration);
  EXPECT_EQ(Find(moov, {"trak", "mdia", "mdhd"})->words[3], c.mediaDuration);
  const std::vector<std::string> stbl{"trak", "mdia", "minf", "stbl"};
  const auto table = [&](const char* type) {
    std::vector<std::string> path = stbl;
    path.emplace_back(type);
    return Find(moov, path);
  };
  EXPECT_EQ(table("stsd")->words, Words{0xC0FFEE});
  const auto edits = Find(moov, {"trak", "edts", "elst"});
  // Presence is compared before the content, so neither optional is read while empty.
  ASSERT_EQ(edits.has_value(), c.edits.has_value());
  if (edits) {
    EXPECT_EQ(Entries(edits), *c.edits);
  }
  EXPECT_EQ(table("stts")->words, c.timeToSample);
  const auto offsets = table("ctts");
  ASSERT_EQ(offsets.has_value(), c.compositionOffsets.has_value());
  if (offsets) {
    // The version tells a reader whether the offsets are signed, so a right list under a wrong
    // version would still be misread.
    EXPECT_EQ(offsets->version, c.compositionOffsets->version);
    EXPECT_EQ(offsets->words, c.compositionOffsets->words);
  }
  const auto sync = table("stss");
  ASSERT_EQ(sync.has_value(), c.syncSamples.has_value());
  if (sync) {
    EXPECT_EQ(Entries(sync), *c.syncSamples);
  }
  EXPECT_EQ(table("stsz")->words, c.sampleSizes);
  EXPECT_EQ(Entries(table("stsc")), c.chunks);
  EXPECT_EQ(Entries(table("co64")), c.chunkOffsets);
  EXPECT_FALSE(table("stco")) << "the early, empty chunk table is replaced";
}

// In the second case the pictures end at 30 and the edit starts at 10, so it lasts 20 media units,
// or 200 in the movie. In the third the track starts at 50, so an empty edit of 500 with media
// time -1 comes before the 300 of media, and the movie lasts 800 while mdhd keeps 30.
INSTANTIATE_TEST_SUITE_P(
    Tracks, Mp4IndexedMovieTest,
    testing::Values(
        MovieCase{
            "KeyFramesAndChunks",
            -1,
            Fragments({{10, 5, 0, true}, {10, 6, 0, false}, {10, 7, 0, false}, {10, 8, 0, true}, {10, 9, 0, false}},
                      {{1000, 2}, {0x100000000, 2}, {3000, 1}}),
            500,
            50,
            std::nullopt,
            {1, 5, 10},
            std::nullopt,
            Words{1, 4},
            {0, 5, 5, 6, 7, 8, 9},
            {1, 2, 1, 3, 1, 1},
            {0, 1000, 1, 0, 0, 3000}},
        // The open edit reaches the last picture shown (decode 20 + 0 + 10
        // and decode 0 + 20 + 10), beyond the last decode time.
        MovieCase{"ReorderedWithAnOpenEdit",
                  10,
                  Fragments({{10, 100, 20, true}, {10, 100, -10, true}, {10, 100, 0, true}}, {{64, 3}}),
                  200,
                  30,
                  Words{200, 10, 0x10000},
                  {1, 3, 10},
                  FullBox{1, {3, 1, 20, 1, static_cast<uint32_t>(-10), 1, 0}},
                  std::nullopt,
                  {100, 3},
                  {1, 3, 1},
                  {0, 64}},
        MovieCase{"LateStartGainsAnEmptyEdit",
                  -1,
                  Fragments({{10, 100, 0, true}, {20, 100, 0, true}}, {{64, 2}}, 50),
                  800,
                  30,
                  Words{500, static_cast<uint32_t>(-1), 0x10000, 300, 0, 0x10000},
                  {2, 1, 10, 1, 20},
                  std::nullopt,
                  std::nullopt,
                  {100, 2},
                  {1, 2, 1},
                  {0, 64}}),
    [](const testing::TestParamInfo<MovieCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
