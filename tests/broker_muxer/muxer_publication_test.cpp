// The output path only ever names a file a player opens: an earlier file
// there stays until the new recording has media out, and the recording is
// published under its name while it is still being written (on Windows a
// file open without delete sharing cannot be renamed); names outside ASCII
// reach the file system and the log intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"
#include "support/log_capture.h"

namespace muxer_test {
namespace {

namespace fs = std::filesystem;

// Stands in for an older recording. The tests compare the whole file with this text, so a single
// changed byte counts as replaced.
constexpr const char* kEarlier = "an earlier recording that must survive";
constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Also the number of samples each AAC packet is taken to hold: the packet times and the second
// argument of WriteSample come from it, so it has to match the encoder's frame size.
constexpr int kBlockSamples = 1024;

constexpr int BlocksFor(double seconds) { return static_cast<int>(seconds * kRate / kBlockSamples); }

// Appends to the full name instead of replacing the extension: take.rec becomes take.rec.part.
// Going through u8string keeps names outside ASCII intact whatever the locale.
fs::path PartOf(const fs::path& path) { return fs::path(path.u8string() + u8".part"); }

// A file that is missing or cannot be opened gives an empty string, not an error. A result that
// differs from kEarlier therefore does not prove that a recording is there, and the tests probe
// the file as well.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PublishCase {
  const char* name;
  int32_t type;
  const char8_t* fileName;  // UTF-8, as the muxer takes paths
};

// GoogleTest finds this by its name and argument type and uses it in messages; without it the
// parameter would be printed as raw bytes.
void PrintTo(const PublishCase& c, std::ostream* out) { *out << c.name; }

class MuxerPublicationTest : public testing::TestWithParam<PublishCase> {};

TEST_P(MuxerPublicationTest, AnEarlierFileStaysUntilMediaIsOut) {
  ScratchFolder folder;
  const fs::path path = folder.path() / fs::path(GetParam().fileName);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // muxer is created.
  std::ofstream(path) << kEarlier;
  const AacStream aac = EncodeAac(kRate, kChannels, BlocksFor(2.0));
  const kelvo::SettingsHead head = AudioHead(kAac, kRate, kChannels);
  // Created before the muxer, so that it also catches what is logged during creation and
  // BeginWrite.
  const kelvo::test::LogCapture log;
  ComPtr<IMuxer> muxer = CreateMuxer(GetParam().type, Utf8Path(path), {head});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader header = OwnedCodecHeader::Single(aac.config);
  // The codec header is passed here, so nothing holds the container header back at BeginWrite and
  // the check below covers a recording that has begun but has no media.
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head, header.get());
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  EXPECT_TRUE(log.Contains("\"" + Utf8Path(path) + "\"")) << "the log names the file as given:\n" << log.Added();
  EXPECT_EQ(Contents(path), kEarlier) << "the header alone replaces nothing";

  for (size_t i = 0; i < aac.packets.size(); ++i) {
    kelvo::SampleRecord sample = Sample(aac.packets[i], TimeOf(int64_t(i) * kBlockSamples, kRate));
    ASSERT_EQ(stream->WriteSample(&sample, kBlockSamples), S_OK);
  }
  ASSERT_NE(Contents(path), kEarlier) << "two seconds of media are out: the file is published while recording";
  // The muxer is still open, so the probe reads an unfinished file. Some packets may not have
  // reached it yet, hence only "more than none"; the exact count is checked after Close.
  const Probe whileRecording = RunFfprobe(path);
  ASSERT_TRUE(whileRecording.ok);
  EXPECT_GT(whileRecording.PacketsOf(0).size(), 0u);
  EXPECT_FALSE(fs::exists(PartOf(path)));

  ASSERT_EQ(muxer->Close(), S_OK);
  const Probe finished = RunFfprobe(path);
  ASSERT_TRUE(finished.ok);
  EXPECT_EQ(finished.PacketsOf(0).size(), aac.packets.size());
}

TEST_P(MuxerPublicationTest, ARecordingThatEndsBeforeItsMediaLeavesTheEarlierFile) {
  ScratchFolder folder;
  const fs::path path = folder.path() / fs::path(GetParam().fileName);
  std::ofstream(path) << kEarlier;
  // Only the codec configuration is used; the packet itself is never written.
  const AacStream aac = EncodeAac(kRate, kChannels, 1);
  const kelvo::SettingsHead head = AudioHead(kAac, kRate, kChannels);
  ComPtr<IMuxer> muxer = CreateMuxer(GetParam().type, Utf8Path(path), {head});
  const OwnedCodecHeader header = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head, header.get());
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // What a killed recorder leaves: the process is gone before any media.
  EXPECT_EQ(Contents(path), kEarlier);
  // The .part file shows that the recording did begin, under its temporary name, so the untouched
  // earlier file is not just the result of nothing having been opened.
  EXPECT_TRUE(fs::exists(PartOf(path)));
  // Ending without media is not an error: Close returns S_OK and removes the temporary file.
  ASSERT_EQ(muxer->Close(), S_OK);
  EXPECT_EQ(Contents(path), kEarlier) << "a recording without media replaces nothing";
  EXPECT_FALSE(fs::exists(PartOf(path)));
}

TEST_P(MuxerPublicationTest, TheDataSidecarTakesTheOutputsName) {
  ScratchFolder folder;
  const fs::path path = folder.path() / fs::path(GetParam().fileName);
  const AacStream aac = EncodeAac(kRate, kChannels, BlocksFor(1.0));
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kRate, kChannels);
  const kelvo::SettingsHead keysHead = DataHead(kelvo::fourcc::kKeyboard);
  ComPtr<IMuxer> muxer = CreateMuxer(GetParam().type, Utf8Path(path), {audioHead, keysHead});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader header = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, header.get());
  ComPtr<IMuxerStream> keys = AddStream(muxer.Get(), keysHead);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  const Bytes key = {'q'};
  kelvo::SampleRecord item = Sample(key, 42);
  ASSERT_EQ(keys->WriteSample(&item, 0), S_OK);
  for (size_t i = 0; i < aac.packets.size(); ++i) {
    kelvo::SampleRecord sample = Sample(aac.packets[i], TimeOf(int64_t(i) * kBlockSamples, kRate));
    ASSERT_EQ(audio->WriteSample(&sample, kBlockSamples), S_OK);
  }
  ASSERT_EQ(muxer->Close(), S_OK);

  // Lists the whole folder, so a leftover temporary file would fail the test too. The directory
  // order is unspecified, hence the sort; the plain name is a prefix of the sidecar's and comes
  // first.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(Utf8Path(entry.path().filename()));
  std::sort(names.begin(), names.end());
  const std::string name = Utf8Path(fs::path(GetParam().fileName));
  // For take.rec the sidecar is take.rec.data.jsonl: the suffix follows the full name, extension
  // included.
  EXPECT_EQ(names, (std::vector<std::string>{name, name + ".data.jsonl"}));
  EXPECT_NE(Contents(fs::path(path.u8string() + u8".data.jsonl")).find("\"keyb\""), std::string::npos);
}

// Three cases share the name take.rec, whose extension tells nothing about the container, so the
// format has to come from the type. The test names come from a separate field because GoogleTest
// allows only ASCII letters, digits and underscores there, which the file names would break.
INSTANTIATE_TEST_SUITE_P(Types, MuxerPublicationTest,
                         testing::Values(PublishCase{"Matroska", 1, u8"take.rec"},
                                         PublishCase{"FragmentedMp4", 2, u8"take.rec"},
                                         PublishCase{"MpegTs", 3, u8"take.rec"},
                                         PublishCase{"MatroskaNonAsciiName", 1, u8"s\u00e9ance.mkv"},
                                         PublishCase{"FragmentedMp4NonAsciiName", 2, u8"s\u00e9ance \u5f55\u753b.mp4"},
                                         PublishCase{"MpegTsNonAsciiName", 3, u8"s\u00e9ance.ts"}),
                         [](const testing::TestParamInfo<PublishCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
