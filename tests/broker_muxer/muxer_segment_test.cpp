// A recording split into parts by duration or size: every part is a
// complete file of its own that starts with a key frame and decodes alone,
// the parts' frames and sound packets add up to what was written, ffmpeg's
// concat demuxer plays them back as one with no gap or overlap in the time
// stamps, and the data sidecar is split at the same times.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>

#include "decode_check.h"
#include "kelvo/segment_names.h"
#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 90;  // 3 s at 30 fps
constexpr int kGop = 15;     // a key frame every 0.5 s
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kAacPackets = 141;  // 3.008 s
constexpr double kFrameSeconds = 1.0 / 30.0;
// The concat demuxer joins the parts at their lengths: Matroska and MP4
// keep a part's length to the millisecond, so each joint may be that far
// off; MPEG-TS keeps no frame durations, so a player counts the last frame
// of a part as a whole one, and a joint may lie up to a sound packet late.
constexpr double kMillisecondJoint = 0.0011;
constexpr double kTsJoint = 1024.0 / 48000.0 + 0.0011;

const H264Stream& Video() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, false);
  return stream;
}

const AacStream& Aac() {
  static const AacStream stream = EncodeAac(kSampleRate, kChannels, kAacPackets);
  return stream;
}

struct SegmentCase {
  const char* name;
  int32_t type;
  const char* extension;
  int64_t maxDuration;  // 100-ns units
  int64_t maxBytes;
  // Video frames of each part; by size, where a part ends depends on how
  // far libavformat has written: parts of whole key-frame intervals then.
  std::vector<int> partFrames;
  double joinTolerance;
};

void PrintTo(const SegmentCase& c, std::ostream* out) { *out << c.name; }

class MuxerSegmentTest : public testing::TestWithParam<SegmentCase> {};

// Video, AAC sound and one keystroke item per frame, each stream from a
// thread of its own as the filters write them; the item goes out just
// before its frame, as the cursor stream's do. keyLate: how long after its
// deadline every key frame but the first comes (100-ns units).
void WriteSplitRecording(const SegmentCase& c, const std::string& path, int64_t keyLate = 0) {
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, kChannels);
  const kelvo::SettingsHead keysHead = DataHead(kelvo::fourcc::kKeyboard);
  ComPtr<IMuxer> muxer = CreateMuxer(c.type, path, {videoHead, audioHead, keysHead});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerSegments> segments;
  ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerSegments, segments.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(segments->SetSegmentLimits(-1, 0), E_FAIL);
  ASSERT_EQ(segments->SetSegmentLimits(c.maxDuration, c.maxBytes), S_OK);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(Video().sps, Video().pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(Aac().config);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, videoHeader.get());
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, audioHeader.get());
  ComPtr<IMuxerStream> keys = AddStream(muxer.Get(), keysHead);
  ASSERT_TRUE(video && audio && keys);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  EXPECT_EQ(segments->SetSegmentLimits(0, 0), E_FAIL) << "the limits are fixed once writing begins";

  std::thread videoWriter([&] {
    const Bytes key = {'k'};
    for (int i = 0; i < kFrames; ++i) {
      kelvo::SampleRecord item = Sample(key, TimeOf(i, 30));
      EXPECT_EQ(keys->WriteSample(&item, 0), S_OK);
      const int64_t late = i > 0 && i % kGop == 0 ? keyLate : 0;
      kelvo::SampleRecord sample = Sample(Video().packets[static_cast<size_t>(i)], TimeOf(i, 30) + late);
      EXPECT_EQ(video->WriteSample(&sample, 0), S_OK);
    }
  });
  std::thread audioWriter([&] {
    for (int i = 0; i < kAacPackets; ++i) {
      kelvo::SampleRecord sample =
          Sample(Aac().packets[static_cast<size_t>(i)], TimeOf(int64_t{i} * Aac().frameSamples, kSampleRate));
      EXPECT_EQ(audio->WriteSample(&sample, Aac().frameSamples), S_OK);
    }
  });
  videoWriter.join();
  audioWriter.join();
  EXPECT_EQ(muxer->Close(), S_OK);
}

// The 100-ns times of the sidecar's lines.
std::vector<int64_t> SidecarTimes(const std::filesystem::path& path) {
  std::vector<int64_t> times;
  std::ifstream in(path);
  const std::string key = "\"time_100ns\":";
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(key);
    if (at != std::string::npos) times.push_back(std::stoll(line.substr(at + key.size())));
  }
  return times;
}

TEST_P(MuxerSegmentTest, PartsAreWholeFilesThatPlayOnAsOne) {
  const SegmentCase& c = GetParam();
  ScratchFolder folder;
  const std::string output = Utf8Path(folder / (std::string("rec.") + c.extension));
  WriteSplitRecording(c, output);

  std::vector<int> partFrames = c.partFrames;
  if (partFrames.empty()) {
    for (int i = 0; std::filesystem::exists(kelvo::SegmentPath(output, i)); ++i) {
      partFrames.push_back(static_cast<int>(RunFfprobe(kelvo::SegmentPath(output, i)).PacketsOf(0).size()));
      EXPECT_EQ(partFrames.back() % kGop, 0) << "part " << i << " is whole key-frame intervals";
      const bool last = !std::filesystem::exists(kelvo::SegmentPath(output, i + 1));
      if (!last) {
        EXPECT_GE(std::filesystem::file_size(kelvo::SegmentPath(output, i)), static_cast<uintmax_t>(c.maxBytes))
            << "part " << i << " ends past the size";
      }
    }
    EXPECT_GE(partFrames.size(), 2u);
  }
  const size_t partCount = partFrames.size();
  std::vector<std::string> expectedFiles;
  for (size_t i = 0; i < partCount; ++i) {
    const std::string name = std::filesystem::path(kelvo::SegmentPath(output, static_cast<int>(i))).filename().string();
    expectedFiles.push_back(name);
    expectedFiles.push_back(name + ".data.jsonl");
  }
  std::sort(expectedFiles.begin(), expectedFiles.end());
  ASSERT_EQ(folder.Files(), expectedFiles) << "the parts alone, nothing at the output path, no temporary file";

  int videoTotal = 0;
  size_t audioTotal = 0;
  std::vector<int64_t> lineTimes;
  std::ofstream list(folder / "parts.txt");
  for (size_t i = 0; i < partCount; ++i) {
    SCOPED_TRACE("part " + std::to_string(i));
    const std::string part = kelvo::SegmentPath(output, static_cast<int>(i));
    list << "file " << ShellQuote(part) << "\n";
    const Probe probe = RunFfprobe(part);
    ASSERT_TRUE(probe.ok);
    ASSERT_EQ(probe.streams.size(), 2u) << "each part has its own header with every stream";
    const std::vector<Fields> videoPackets = probe.PacketsOf(0);
    ASSERT_FALSE(videoPackets.empty());
    EXPECT_EQ(videoPackets.front().at("flags").front(), 'K') << "a part starts with a key frame";
    EXPECT_EQ(static_cast<int>(videoPackets.size()), partFrames[i]);
    videoTotal += static_cast<int>(videoPackets.size());
    audioTotal += probe.PacketsOf(1).size();
    const DecodedVideo decoded = DecodeVideo(part);
    EXPECT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.errors, 0);
    EXPECT_EQ(decoded.frames, partFrames[i]) << "the part decodes on its own";

    // The part's lines lie within its time, the next part beginning at its first frame.
    const int64_t begin = TimeOf(std::accumulate(partFrames.begin(), partFrames.begin() + static_cast<long>(i), 0), 30);
    const int64_t end = begin + TimeOf(partFrames[i], 30);
    const std::vector<int64_t> times = SidecarTimes(part + ".data.jsonl");
    EXPECT_EQ(static_cast<int>(times.size()), partFrames[i]) << "one item per frame of the part";
    for (int64_t t : times) {
      EXPECT_GE(t, begin);
      EXPECT_LT(t, end);
    }
    lineTimes.insert(lineTimes.end(), times.begin(), times.end());
  }
  list.close();
  EXPECT_EQ(videoTotal, kFrames) << "no frame lost or repeated between the parts";
  EXPECT_EQ(audioTotal, static_cast<size_t>(kAacPackets));
  EXPECT_EQ(lineTimes.size(), static_cast<size_t>(kFrames));

  const Probe joined = RunFfprobe(folder / "parts.txt", "-f concat -safe 0");
  ASSERT_TRUE(joined.ok);
  const double audioPacketSeconds = static_cast<double>(Aac().frameSamples) / kSampleRate;
  const struct {
    int stream;
    size_t count;
    double step;
  } streams[] = {{0, static_cast<size_t>(kFrames), kFrameSeconds},
                 {1, static_cast<size_t>(kAacPackets), audioPacketSeconds}};
  for (const auto& s : streams) {
    const std::vector<Fields> packets = joined.PacketsOf(s.stream);
    ASSERT_EQ(packets.size(), s.count) << "stream " << s.stream;
    for (size_t i = 1; i < packets.size(); ++i) {
      const double step = joined.Number(packets[i], "pts_time") - joined.Number(packets[i - 1], "pts_time");
      EXPECT_GT(step, 0.0) << "no overlap";
      EXPECT_NEAR(step, s.step, c.joinTolerance) << "stream " << s.stream << ", packet " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, MuxerSegmentTest,
    testing::Values(SegmentCase{"MatroskaByTime", 1, "mkv", 10000000, 0, {30, 30, 30}, kMillisecondJoint},
                    SegmentCase{"Mp4ByTime", 2, "mp4", 10000000, 0, {30, 30, 30}, kMillisecondJoint},
                    SegmentCase{"MpegTsByTime", 3, "ts", 10000000, 0, {30, 30, 30}, kTsJoint},
                    // A key frame every 15 frames: each part ends at the first one past the size.
                    SegmentCase{"MatroskaBySize", 1, "mkv", 0, 30000, {}, kMillisecondJoint},
                    SegmentCase{"Mp4BySize", 2, "mp4", 0, 30000, {}, kMillisecondJoint}),
    [](const testing::TestParamInfo<SegmentCase>& param) { return std::string(param.param.name); });

// A key frame that comes late does not move the part it begins off the
// recording's frame grid (which would show the whole part that late against
// its sound): the frames after it keep their slots; the key frame itself
// keeps its slot too, or shows from the part's start where that lies after it.
TEST(MuxerSegments, LateKeyFramesKeepTheRecordingsGrid) {
  constexpr int64_t kLate = 80000;  // 8 ms
  const SegmentCase c{"MatroskaByTime", 1, "mkv", 10000000, 0, {30, 30, 30}, kMillisecondJoint};
  ScratchFolder folder;
  const std::string output = Utf8Path(folder / "late.mkv");
  WriteSplitRecording(c, output, kLate);
  std::ofstream list(folder / "parts.txt");
  for (int i = 0; i < 3; ++i) list << "file " << ShellQuote(kelvo::SegmentPath(output, i)) << "\n";
  list.close();
  const Probe joined = RunFfprobe(folder / "parts.txt", "-f concat -safe 0");
  ASSERT_TRUE(joined.ok);
  const std::vector<Fields> video = joined.PacketsOf(0);
  ASSERT_EQ(video.size(), static_cast<size_t>(kFrames));
  const double first = joined.Number(video.front(), "pts_time");
  for (size_t i = 1; i < video.size(); ++i) {
    const double sinceFirst = joined.Number(video[i], "pts_time") - first;
    const double slot = static_cast<double>(i) * kFrameSeconds;
    if (i % 30 == 0) {
      EXPECT_GE(sinceFirst, slot - kMillisecondJoint) << "frame " << i;
      EXPECT_LE(sinceFirst, slot + kLate / 1e7 + kMillisecondJoint) << "frame " << i;
    } else {
      EXPECT_NEAR(sinceFirst, slot, kMillisecondJoint) << "frame " << i;
    }
  }
}

// Without video the first sound stream leads: every packet of it may begin
// a part, so each part ends at the first packet at or past the limit.
TEST(MuxerSegments, SoundAloneIsSplitAtItsPackets) {
  constexpr int kRate = 8000;
  constexpr int kBlockSamples = 800;  // 100 ms
  constexpr int kBlocks = 25;
  ScratchFolder folder;
  const std::string output = Utf8Path(folder / "sound.mkv");
  const kelvo::SettingsHead head = AudioHead(kPcm, kRate, 1);
  ComPtr<IMuxer> muxer = CreateMuxer(1, output, {head});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerSegments> segments;
  ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerSegments, segments.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_EQ(segments->SetSegmentLimits(10000000, 0), S_OK);
  ComPtr<IMuxerStream> sound = AddStream(muxer.Get(), head);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  for (int i = 0; i < kBlocks; ++i) {
    const Bytes block = PcmBlock(kBlockSamples, 1, i * kBlockSamples);
    kelvo::SampleRecord sample = Sample(block, TimeOf(int64_t{i} * kBlockSamples, kRate));
    ASSERT_EQ(sound->WriteSample(&sample, 0), S_OK);
  }
  ASSERT_EQ(muxer->Close(), S_OK);
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"sound-000.mkv", "sound-001.mkv", "sound-002.mkv"}));
  const size_t expected[] = {10, 10, 5};
  for (int i = 0; i < 3; ++i) {
    const Probe probe = RunFfprobe(kelvo::SegmentPath(output, i));
    ASSERT_TRUE(probe.ok) << i;
    const std::vector<Fields> packets = probe.PacketsOf(0);
    EXPECT_EQ(packets.size(), expected[i]) << "part " << i;
    ASSERT_FALSE(packets.empty());
    EXPECT_NEAR(probe.Number(packets.front(), "pts_time"), 0.0, 0.001) << "part " << i << " starts at 0";
  }
}

}  // namespace
}  // namespace muxer_test
