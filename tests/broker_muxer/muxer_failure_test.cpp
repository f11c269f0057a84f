// BeginWrite fails cleanly (non-zero, nothing left under the output name,
// no temporary file, no sidecar, the reason in the muxer's status) on paths
// that cannot be written or name something other than a regular file, and on
// stream sets that the type cannot carry; Close is safe before, after a
// failure and twice; nothing is written after Close.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

namespace fs = std::filesystem;

// The values fall into three groups by what they block: the first two make the parent folder
// unusable, the next four occupy the output name with something that is not a regular file, and
// the last occupies the temporary name, which is the output name plus ".part". PrepareObstacle
// needs a branch for each value.
enum class Obstacle {
  kMissingFolder,
  kParentIsAFile,
  kOutputIsAFolder,
  kOutputIsAFifo,
  kOutputIsASymlink,
  kOutputIsASocket,
  kTemporaryIsASymlink
};

// Planted in good.rec as the target of a symlink and read back after the refusal. A muxer that
// followed the link and opened its target for writing would truncate or change this text.
constexpr const char* kGoodRecording = "an earlier recording";

// Reads the file in binary mode so that the comparison is byte for byte. A file that cannot be
// opened gives an empty string, so a deleted good.rec fails the comparison with kGoodRecording
// instead of passing unnoticed.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A socket file bound at the path; the descriptor stays open for the test.
int BindSocket(const fs::path& path) {
  const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed above and the copy stops one byte short of the array, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // bind alone creates the socket file. Nothing listens on it, because the test only needs a name
  // whose file type is a socket.
  bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return descriptor;
}

// One row of the test table. The name becomes the suffix of the GoogleTest case, so it must be
// unique and made of letters and digits; type is the number given to CreateMuxer, and the rows
// pair 1 with Matroska, 2 with MP4 and 3 with MPEG-TS.
struct PathCase {
  const char* name;
  int32_t type;
  Obstacle obstacle;
};

// GoogleTest finds this by argument lookup and prints the name on a failure instead of the raw
// bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class MuxerUnwritablePathTest : public testing::TestWithParam<PathCase> {};

// Sets up the obstacle inside the scratch folder and returns the output path to give to the muxer.
// That path is not always where the obstacle sits: for kParentIsAFile it is the parent, for
// kTemporaryIsASymlink the neighbour ending in ".part".
fs::path PrepareObstacle(const ScratchFolder& folder, Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::kMissingFolder:
      return folder / "missing" / "out.rec";
    case Obstacle::kParentIsAFile:
      // The stream is a temporary, so it is flushed and closed at the end of this statement and
      // the file is complete before the muxer sees it.
      std::ofstream(folder / "plain-file") << "x";
      return folder / "plain-file" / "out.rec";
    case Obstacle::kOutputIsAFolder:
      fs::create_directory(folder / "out.rec");
      return folder / "out.rec";
    case Obstacle::kOutputIsAFifo:
      mkfifo((folder / "out.rec").c_str(), 0644);
      return folder / "out.rec";
    case Obstacle::kOutputIsASymlink:
      std::ofstream(folder / "good.rec") << kGoodRecording;
      // The link target is relative and is resolved from the link's own folder, so it reaches the
      // good.rec written just above whatever the working directory is.
      fs::create_symlink("good.rec", folder / "out.rec");
      return folder / "out.rec";
    case Obstacle::kOutputIsASocket:
      BindSocket(folder / "out.rec");
      return folder / "out.rec";
    case Obstacle::kTemporaryIsASymlink:
      std::ofstream(folder / "good.rec") << kGoodRecording;
      // Here out.rec itself stays free. Only the name the muxer would use while recording is
      // taken, so a check of the output name alone would not notice the obstacle.
      fs::create_symlink("good.rec", folder / "out.rec.part");
      return folder / "out.rec";
  }
  return {};
}

TEST_P(MuxerUnwritablePathTest, BeginWriteFailsAndLeavesNothingBehind) {
  ScratchFolder folder;
  const fs::path path = PrepareObstacle(folder, GetParam().obstacle);
  // Taken after the obstacle is in place and before the muxer exists, so the obstacle counts as
  // expected content. The same list is compared after the failed BeginWrite and again after both
  // calls of Close.
  const std::vector<std::string> before = folder.Files();
  const kelvo::SettingsHead audioHead = AudioHead(kAac, 48000, 2);
  // The keyboard stream is there for the sidecar: without a data stream, the check below that no
  // ".data.jsonl" exists would prove little.
  const kelvo::SettingsHead keysHead = DataHead(kelvo::fourcc::kKeyboard);
  ComPtr<IMuxer> muxer = CreateMuxer(GetParam().type, path.string(), {audioHead, keysHead});
  ASSERT_TRUE(muxer);
  // One packet is enough: the stream supplies the codec configuration, and its first packet is the
  // sample offered after the failure.
  const AacStream aac = EncodeAac(48000, 2, 1);
  const OwnedCodecHeader header = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, header.get());
  ComPtr<IMuxerStream> keys = AddStream(muxer.Get(), keysHead);

  EXPECT_NE(muxer->BeginWrite(), S_OK);
  EXPECT_EQ(folder.Files(), before);
  const Obstacle obstacle = GetParam().obstacle;
  // In the excluded case the ".part" name is the planted link, which has to survive.
  if (obstacle != Obstacle::kTemporaryIsASymlink) {
    // symlink_status looks at the name itself, so even a dangling link left under it would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path.string() + ".part")));
  }
  EXPECT_FALSE(fs::exists(path.string() + ".data.jsonl"));
  if (obstacle == Obstacle::kOutputIsAFolder) {
    EXPECT_TRUE(fs::is_empty(path));
  }
  if (obstacle == Obstacle::kOutputIsAFifo) {
    EXPECT_TRUE(fs::is_fifo(path));
  }
  if (obstacle == Obstacle::kOutputIsASocket) {
    EXPECT_TRUE(fs::is_socket(path));
  }
  if (obstacle == Obstacle::kOutputIsASymlink || obstacle == Obstacle::kTemporaryIsASymlink) {
    EXPECT_EQ(Contents(folder / "good.rec"), kGoodRecording);
    // Unchanged contents are not enough, since the muxer could have replaced the link with a file
    // of its own. The name must still be a link, whichever of the two names it was planted under.
    EXPECT_TRUE(fs::is_symlink(
        fs::symlink_status(obstacle == Obstacle::kOutputIsASymlink ? path : fs::path(path.string() + ".part"))));
  }
  // The status is queried after the failed BeginWrite and before Close, so the reason must be
  // readable while the muxer is still open.
  ComPtr<IMuxerStatus> status;
  ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerStatus, status.ReleaseAndGetVoidAddress()), S_OK);
  kelvo::MuxerStatus record{};
  ASSERT_EQ(status->GetStatus(&record), S_OK);
  EXPECT_NE(record.writeError, 0) << "the refusal is the host's to read";
  EXPECT_NE(record.writeErrorText[0], 0);

  // A host may go on sending samples after the refusal. The write must report failure, and the
  // final folder comparison shows that it created nothing either.
  kelvo::SampleRecord sample = Sample(aac.packets[0], 0);
  EXPECT_NE(audio->WriteSample(&sample, 1024), S_OK);
  EXPECT_EQ(muxer->Close(), S_OK);
  EXPECT_EQ(muxer->Close(), S_OK);
  EXPECT_EQ(folder.Files(), before);
}

// A selection, not every type with every obstacle: each obstacle appears at least once, and the
// missing folder and the folder in place of the output are each tried with two types.
INSTANTIATE_TEST_SUITE_P(Paths, MuxerUnwritablePathTest,
                         testing::Values(PathCase{"MatroskaMissingFolder", 1, Obstacle::kMissingFolder},
                                         PathCase{"Mp4ParentIsAFile", 2, Obstacle::kParentIsAFile},
                                         PathCase{"MpegTsMissingFolder", 3, Obstacle::kMissingFolder},
                                         PathCase{"MatroskaOutputIsAFolder", 1, Obstacle::kOutputIsAFolder},
                                         PathCase{"Mp4OutputIsAFolder", 2, Obstacle::kOutputIsAFolder},
                                         PathCase{"MatroskaOutputIsAFifo", 1, Obstacle::kOutputIsAFifo},
                                         PathCase{"Mp4OutputIsASymlink", 2, Obstacle::kOutputIsASymlink},
                                         PathCase{"MpegTsOutputIsASocket", 3, Obstacle::kOutputIsASocket},
                                         PathCase{"MatroskaTemporaryIsASymlink", 1, Obstacle::kTemporaryIsASymlink}),
                         [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

// The heads are used twice, first as the list given to CreateMuxer and then one by one for
// AddStream. An empty list stands for a muxer without streams.
struct StreamSetCase {
  const char* name;
  int32_t type;
  std::vector<kelvo::SettingsHead> heads;
};

void PrintTo(const StreamSetCase& c, std::ostream* out) { *out << c.name; }

class MuxerRefusedStreamSetTest : public testing::TestWithParam<StreamSetCase> {};

TEST_P(MuxerRefusedStreamSetTest, BeginWriteFailsBeforeCreatingAnything) {
  ScratchFolder folder;
  const fs::path path = folder / "refused.rec";
  ComPtr<IMuxer> muxer = CreateMuxer(GetParam().type, path.string(), GetParam().heads);
  ASSERT_TRUE(muxer);
  std::vector<ComPtr<IMuxerStream>> streams;
  for (const kelvo::SettingsHead& head : GetParam().heads) {
    streams.push_back(AddStream(muxer.Get(), head));
    ASSERT_TRUE(streams.back()) << "AddStream always yields a stream";
  }
  // The refusal has to come at BeginWrite, since AddStream has already accepted the streams, and
  // before any file is opened, since the folder must still be empty.
  EXPECT_NE(muxer->BeginWrite(), S_OK);
  EXPECT_TRUE(folder.Files().empty());
  EXPECT_EQ(muxer->Close(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MuxerRefusedStreamSetTest,
    testing::Values(StreamSetCase{"PcmInMpegTs", 3, {AudioHead(kPcm, 48000, 2)}}, StreamSetCase{"NoStreams", 1, {}},
                    StreamSetCase{"OnlyUnknownVideo", 1, {VideoHead(kelvo::MakeFourcc("MJPG"), 64, 48, 30.0)}},
                    StreamSetCase{"OnlyAudioWithoutRate", 2, {AudioHead(kAac, 0, 2)}},
                    StreamSetCase{"OnlyUnknownStreamType", 1, {[] {
                                    // The head is built in a lambda called on the spot because its
                                    // stream type must be overwritten with 7 after DataHead has
                                    // filled in the rest.
                                    kelvo::SettingsHead head = DataHead(0);
                                    head.streamType = 7;
                                    return head;
                                  }()}}),
    [](const testing::TestParamInfo<StreamSetCase>& test) { return std::string(test.param.name); });

TEST(MuxerLifecycle, CloseIsSafeAnyTimeAndEndsWriting) {
  ScratchFolder folder;
  const fs::path path = folder / "closed.mkv";
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string());
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), AudioHead(kPcm, 8000, 1));
  // 800 samples at 8000 Hz make a block of 100 ms. The same sample is offered before BeginWrite,
  // while recording and after Close, and only the middle offer may reach the file.
  const Bytes block = PcmBlock(800, 1, 0);
  kelvo::SampleRecord sample = Sample(block, 0);
  EXPECT_NE(audio->WriteSample(&sample, 0), S_OK) << "nothing is written before BeginWrite";

  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  EXPECT_NE(muxer->BeginWrite(), S_OK) << "BeginWrite once";
  EXPECT_EQ(audio->WriteSample(&sample, 0), S_OK);
  EXPECT_EQ(muxer->Close(), S_OK);
  // The size after the first Close is the baseline; the refused write and the second Close must
  // leave it unchanged.
  const auto size = fs::file_size(path);
  EXPECT_NE(audio->WriteSample(&sample, 0), S_OK) << "nothing is written after Close";
  EXPECT_EQ(muxer->Close(), S_OK);
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_EQ(RunFfprobe(path).PacketsOf(0).size(), 1u);

  ComPtr<IMuxer> unused = CreateMuxer(2, (folder / "never.mp4").string());
  ASSERT_TRUE(unused);
  EXPECT_EQ(unused->Close(), S_OK) << "Close without BeginWrite";
  EXPECT_EQ(unused->BeginWrite(), E_FAIL) << "no BeginWrite after Close";
  // The second muxer was closed without ever starting, so never.mp4 must not appear, not even as a
  // temporary file.
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"closed.mkv"});
}

TEST(MuxerLifecycle, StreamAddedAfterBeginWriteIsKeptOutOfTheFile) {
  ScratchFolder folder;
  const fs::path path = folder / "late-stream.mkv";
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string());
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> first = AddStream(muxer.Get(), AudioHead(kPcm, 8000, 1));
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  ComPtr<IMuxerStream> late = AddStream(muxer.Get(), AudioHead(kPcm, 8000, 1));
  ASSERT_TRUE(late);
  const Bytes block = PcmBlock(800, 1, 0);
  kelvo::SampleRecord sample = Sample(block, 0);
  EXPECT_EQ(first->WriteSample(&sample, 0), S_OK);
  // The late stream accepts the sample and reports success, but the packet is dropped. Callers
  // cannot tell from the result that the stream is missing from the file, which is why the probe
  // below counts one stream and one packet.
  EXPECT_EQ(late->WriteSample(&sample, 0), S_OK);
  ASSERT_EQ(muxer->Close(), S_OK);
  const Probe probe = RunFfprobe(path);
  EXPECT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.packets.size(), 1u);
}

}  // namespace
}  // namespace muxer_test
