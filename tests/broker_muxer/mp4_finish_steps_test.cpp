// Finishing a fragmented MP4 writes the new index first and retires the
// fragmented one after it, so a file whose finishing stopped after any
// step, or in the middle of writing the new moov, still plays whole; a
// file the finisher cannot read is left exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "decode_check.h"
#include "mp4_finisher.h"
#include "mp4_recording.h"
#include "probe.h"

namespace muxer_test {
namespace {

using broker::mux::mp4::FinishFragmentedMp4;
using broker::mux::mp4::FinishStep;

// The recording as the muxer writes it before Close finishes it: the same
// fragments, made again from the finished file by libavformat.
std::filesystem::path FragmentedRecording(const ScratchFolder& folder) {
  const std::filesystem::path finished = folder / "finished.mp4";
  const std::filesystem::path fragmented = folder / "fragmented.mp4";
  // An empty path is how this helper reports failure. It returns a value, so it cannot use the
  // ASSERT macros itself; the tests assert on the path before they touch the file.
  if (!RecordMp4(finished)) return {};
  int exitCode = -1;
  // Copying the streams keeps the encoded packets, so the frame and packet counts of the recording
  // still hold for the fragmented file. The fragment duration is in microseconds: 500000 cuts
  // about every half second, which gives a recording of some ten seconds a row of fragments to
  // index instead of one.
  RunCommand("ffmpeg -v error -y -i " + ShellQuote(finished.string()) +
                 " -map 0 -c copy -movflags +frag_keyframe+empty_moov+delay_moov+default_base_moof"
                 " -frag_duration 500000 " +
                 ShellQuote(fragmented.string()),
             &exitCode);
  return exitCode == 0 ? fragmented : std::filesystem::path{};
}

// Replaces the whole content. The damage cases may hand in fewer bytes than the file held, and no
// old tail may stay behind the new end.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Looks at the file in three ways, because each can miss what another sees: the packet counts show
// that the index reaches the end of both streams, the video decode shows that the packets found
// are the right bytes, and the last run decodes the audio as well. A failed ASSERT here leaves
// only this helper, not the test that called it.
void ExpectPlaysWhole(const std::filesystem::path& path) {
  const Probe probe = RunFfprobe(path);
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.PacketsOf(0).size(), static_cast<size_t>(kRecordingFrames));
  EXPECT_EQ(probe.PacketsOf(1).size(), static_cast<size_t>(kRecordingAacPackets));
  const DecodedVideo decoded = DecodeVideo(path);
  EXPECT_EQ(decoded.frames, kRecordingFrames);
  EXPECT_EQ(decoded.errors, 0);
  int exitCode = -1;
  // Standard error is folded into the returned text, because ffmpeg can report a broken packet and
  // still exit with 0. With the log level at error, a good file prints nothing.
  const std::string errors =
      RunCommand("ffmpeg -v error -i " + ShellQuote(path.string()) + " -f null - 2>&1", &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(errors, "");
}

// One point at which finishing ends early. The step goes to FinishFragmentedMp4 as the last one it
// may carry out, so the file on disk is what a process that died right after that step would
// leave.
struct StopCase {
  const char* name;
  FinishStep lastStep;
  // Makes sense only together with kAppendMovie: the test measures the new moov as the growth of
  // the file, and later steps would have touched the fragments too.
  bool cutInTheNewMovie;  // the process died while writing the new moov
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class Mp4FinishStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(Mp4FinishStopTest, FileStoppedAfterTheStepStillPlaysWhole) {
  const StopCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = FragmentedRecording(folder);
  ASSERT_FALSE(path.empty());
  // Has to be read before finishing, which works on the file in place; afterwards the border
  // between the old bytes and the new moov could not be told from the size.
  const uintmax_t fragmentedSize = std::filesystem::file_size(path);
  std::string problem;
  // Stopping early on request counts as success, so a false result here is a real failure and its
  // reason is printed.
  ASSERT_TRUE(FinishFragmentedMp4(path.string(), problem, c.lastStep)) << problem;
  if (c.cutInTheNewMovie) {
    const uintmax_t appended = std::filesystem::file_size(path) - fragmentedSize;
    // Without growth the cut below would leave the file as it was, and the case would pass without
    // testing a torn moov.
    ASSERT_GT(appended, 0u);
    // Keeps the fragmented bytes and the first half of what was appended: a file of 1000 bytes
    // that grew to 1600 is cut to 1300, so the last box announces more bytes than the file has.
    std::filesystem::resize_file(path, fragmentedSize + appended / 2);
  }
  ExpectPlaysWhole(path);
}

// The cases follow the order of the steps, and kAppendMovie is there twice, once torn and once
// complete. The names become part of the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Steps, Mp4FinishStopTest,
                         testing::Values(StopCase{"IndexRead", FinishStep::kReadIndex, false},
                                         StopCase{"HalfOfTheNewMovie", FinishStep::kAppendMovie, true},
                                         StopCase{"NewMovieAppended", FinishStep::kAppendMovie, false},
                                         StopCase{"FragmentsCovered", FinishStep::kCoverFragments, false},
                                         StopCase{"FragmentsRetired", FinishStep::kRetireFragments, false},
                                         StopCase{"Finished", FinishStep::kUncover, false}),
                         [](const testing::TestParamInfo<StopCase>& test) { return std::string(test.param.name); });

// Finishing changes box headers only: the media stays where it was and a
// finished file is not finished again.
TEST(Mp4FinishTest, OnlyBoxHeadersChangeAndAFinishedFileIsLeftAlone) {
  ScratchFolder folder;
  const std::filesystem::path path = FragmentedRecording(folder);
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> fragmented = ReadBytes(path);
  std::vector<broker::mux::mp4::BoxView> boxes;
  // The views point into the vector that was parsed, and the offsets below are computed from its
  // data pointer, so this vector must stay alive and unchanged until the comparison is done.
  ASSERT_TRUE(broker::mux::mp4::ParseBoxes(fragmented.data(), fragmented.size(), boxes));
  std::string problem;
  // Reading the index alone must not write a byte. It also has to leave the file open to
  // finishing, since the next call starts from the same file.
  ASSERT_TRUE(FinishFragmentedMp4(path.string(), problem, FinishStep::kReadIndex)) << problem;
  EXPECT_EQ(ReadBytes(path), fragmented);
  ASSERT_TRUE(FinishFragmentedMp4(path.string(), problem)) << problem;
  const std::vector<uint8_t> finished = ReadBytes(path);
  ASSERT_GT(finished.size(), fragmented.size());
  // A box header is at most 16 bytes: four of size, four of type and eight of a 64-bit size. For a
  // top-level box at offset 1000 the bytes 1000 to 1015 may therefore differ, and byte 1016 may
  // not unless another box starts close before it.
  const auto inAHeader = [&](size_t at) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const auto& box) {
      const size_t start = static_cast<size_t>(box.start - fragmented.data());
      return at >= start && at < start + 16;
    });
  };
  size_t changed = 0;
  // Runs over the old length only; what lies beyond it is the appended index, which has no
  // counterpart to compare with.
  for (size_t at = 0; at < fragmented.size(); ++at) {
    if (finished[at] == fragmented[at]) continue;
    ++changed;
    EXPECT_TRUE(inAHeader(at)) << "byte " << at << " is not in a box header";
  }
  // Keeps the loop from passing on a file whose fragments were never retired.
  EXPECT_GT(changed, 0u);
  // The second run has to refuse and to leave the bytes alone, so calling the finisher twice does
  // no harm to a recording.
  EXPECT_FALSE(FinishFragmentedMp4(path.string(), problem));
  EXPECT_EQ(ReadBytes(path), finished);
}

// A source with B-frames (composition offsets, an edit list for the
// decoder delay) and audio at another time scale, fragmented by libavformat.
std::filesystem::path FragmentedReorderedSource(const ScratchFolder& folder) {
  const std::filesystem::path fragmented = folder / "reordered.mp4";
  int exitCode = -1;
  // Both inputs are generated, so no media file is needed. The ultrafast preset turns B-frames off
  // and -bf 2 turns them on again; without them pts and dts would not differ in order. Four
  // seconds at 25 frames give 100 pictures, and the audio packets lift the total above the minimum
  // the test asks for.
  RunCommand(
      "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100"
      " -t 4 -c:v libx264 -preset ultrafast -bf 2 -g 50 -c:a aac"
      " -movflags +frag_keyframe+empty_moov+delay_moov+default_base_moof -frag_duration 500000 " +
          ShellQuote(fragmented.string()),
      &exitCode);
  return exitCode == 0 ? fragmented : std::filesystem::path{};
}

// A way to make a fragmented file. The function follows the contract of FragmentedRecording: it
// writes into the folder it is given and returns an empty path when it fails.
struct SourceCase {
  const char* name;
  std::filesystem::path (*make)(const ScratchFolder& folder);
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class Mp4FinishPacketsTest : public testing::TestWithParam<SourceCase> {};

// The sample tables say what the fragments said: every packet keeps its
// times, duration, size, key flag and place in the file. (A stream's last
// packet may end earlier: an indexed reader trims it to the edit.)
TEST_P(Mp4FinishPacketsTest, EveryPacketIsReadAsFromTheFragments) {
  ScratchFolder folder;
  const std::filesystem::path path = GetParam().make(folder);
  ASSERT_FALSE(path.empty());
  // The fragments have to be probed first, because finishing replaces them in the same file and
  // leaves nothing to compare with.
  const Probe before = RunFfprobe(path);
  ASSERT_TRUE(before.ok);
  std::string problem;
  ASSERT_TRUE(FinishFragmentedMp4(path.string(), problem)) << problem;
  const Probe after = RunFfprobe(path);
  ASSERT_TRUE(after.ok);
  // The loop below reads both lists with one index, so their lengths must agree before it starts.
  ASSERT_EQ(after.packets.size(), before.packets.size());
  ASSERT_GT(before.packets.size(), 100u);
  int reordered = 0;
  for (size_t i = 0; i < before.packets.size(); ++i) {
    const Fields& was = before.packets[i];
    const Fields& is = after.packets[i];
    // These fields stop the test at the first difference, since one lost or misplaced packet would
    // shift the rest and bury the cause under hundreds of messages. The position shows that the
    // chunk offsets lead to the same bytes as the runs did.
    for (const char* key : {"stream_index", "pts", "dts", "size", "pos"})
      ASSERT_EQ(is.at(key), was.at(key)) << key << " of packet " << i;
    // Only the first character is compared, which is K for a key frame; the others carry different
    // marks.
    EXPECT_EQ(is.at("flags").front(), was.at("flags").front()) << "key flag of packet " << i;
    // True when no later packet has the same stream index. With streams in the order 0, 1, 0, 1
    // the packets at 2 and 3 are the last of theirs, and only those two are excused from the
    // duration check.
    const bool lastOfItsStream =
        std::none_of(before.packets.begin() + static_cast<long>(i) + 1, before.packets.end(),
                     [&](const Fields& p) { return p.at("stream_index") == was.at("stream_index"); });
    if (!lastOfItsStream) {
      EXPECT_EQ(is.at("duration"), was.at("duration")) << "packet " << i;
    }
    if (was.at("pts") != was.at("dts")) ++reordered;
  }
  // Proves that the source really exercises composition offsets; if the encoder made no B-frames,
  // the pts checks above would say nothing about them.
  if (std::string(GetParam().name) == "ReorderedFrames") {
    EXPECT_GT(reordered, 0) << "the source has B-frames";
  }
  // The header's length (in milliseconds) is where the packets end.
  double end = 0.0;
  // Takes the maximum over both streams, because the packet listed last need not be the one that
  // ends last.
  for (const Fields& packet : after.packets)
    end = std::max(end, after.Number(packet, "pts_time") + after.Number(packet, "duration_time"));
  EXPECT_NEAR(after.Number(after.format, "duration"), end, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Sources, Mp4FinishPacketsTest,
                         testing::Values(SourceCase{"MuxerRecording", FragmentedRecording},
                                         SourceCase{"ReorderedFrames", FragmentedReorderedSource}),
                         [](const testing::TestParamInfo<SourceCase>& test) { return std::string(test.param.name); });

// One kind of damage. The function edits the bytes in memory, and the test writes them back and
// keeps them as the expected content.
struct DamageCase {
  const char* name;
  // Spoils a copy of the fragmented file.
  void (*spoil)(std::vector<uint8_t>& bytes);
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// The offset of the first top-level box of a type.
size_t FirstBox(const std::vector<uint8_t>& bytes, const char* type) {
  std::vector<broker::mux::mp4::BoxView> boxes;
  // Zero stands for both an unreadable file and a missing box. The callers look for moof and moov,
  // which come after the ftyp, so a real result is never zero for them.
  if (!broker::mux::mp4::ParseBoxes(bytes.data(), bytes.size(), boxes)) return 0;
  for (const auto& box : boxes) {
    if (broker::mux::mp4::BoxTypeName(box.type) == type) return static_cast<size_t>(box.start - bytes.data());
  }
  return 0;
}

// Finds the first occurrence of a box type inside the bytes.
size_t FirstInner(const std::vector<uint8_t>& bytes, const char* type, size_t from) {
  // Searches the raw bytes and does not walk the nested boxes. The match is on the type, which
  // follows the four bytes of size, so a type found at 124 gives a box that starts at 120.
  const std::string needle(type, 4);
  const auto found = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), needle.begin(), needle.end());
  return found == bytes.end() ? 0 : static_cast<size_t>(found - bytes.begin()) - 4;
}

class Mp4FinishDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(Mp4FinishDamageTest, FileTheFinisherCannotReadIsLeftAsItWas) {
  ScratchFolder folder;
  const std::filesystem::path path = FragmentedRecording(folder);
  ASSERT_FALSE(path.empty());
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The spoiled bytes, not the original ones, are what the file must still hold at the end.
  GetParam().spoil(bytes);
  WriteBytes(path, bytes);
  std::string problem;
  EXPECT_FALSE(FinishFragmentedMp4(path.string(), problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(ReadBytes(path), bytes);
}

// The first case takes five bytes off the end, so the last box claims more than the file holds.
// The others keep the length and change a field in place, which tests the checks on content and
// not only those on box sizes.
INSTANTIATE_TEST_SUITE_P(Damage, Mp4FinishDamageTest,
                         testing::Values(DamageCase{"LastBoxCutOff",
                                                    [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }},
                                         DamageCase{"FragmentOfAnUnknownTrack",
                                                    [](std::vector<uint8_t>& b) {
                                                      // Size, type and version with flags take four bytes
                                                      // each, so the track id fills bytes 12 to 15,
                                                      // highest byte first.
                                                      const size_t tfhd = FirstInner(b, "tfhd", FirstBox(b, "moof"));
                                                      b[tfhd + 15] = 9;  // the track id's low byte
                                                    }},
                                         DamageCase{"RunOfMoreSamplesThanItsBox",
                                                    [](std::vector<uint8_t>& b) {
                                                      const size_t trun = FirstInner(b, "trun", FirstBox(b, "moof"));
                                                      // The count fills bytes 12 to 15, so this makes it
                                                      // at least 0x7F000000, over two billion samples, far
                                                      // more than the box has room for.
                                                      b[trun + 12] = 0x7F;  // the sample count's high byte
                                                    }},
                                         DamageCase{"SamplesPastTheEndOfTheFile",
                                                    [](std::vector<uint8_t>& b) {
                                                      const size_t trun = FirstInner(b, "trun", FirstBox(b, "moof"));
                                                      // The data offset follows the count at bytes 16 to
                                                      // 19 and is signed. 0x40 keeps it positive and at
                                                      // least 1 GiB, so the samples lie past the end of
                                                      // the file and not before the moof.
                                                      b[trun + 16] = 0x40;  // the data offset's high byte
                                                    }},
                                         DamageCase{"NoMovie",
                                                    [](std::vector<uint8_t>& b) {
                                                      // Only the type changes and the size stays, so the
                                                      // chain of boxes still parses and the one thing
                                                      // wrong is that no moov is found.
                                                      std::copy_n("free", 4, b.begin() + FirstBox(b, "moov") + 4);
                                                    }}),
                         [](const testing::TestParamInfo<DamageCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
