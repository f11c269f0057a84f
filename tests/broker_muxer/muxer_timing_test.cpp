// Times in the files as players and libavformat read them: 60 fps video
// taken with clock jitter and late frames lands on its frame grid with
// frame-long durations, and ffmpeg decodes it without a complaint; AAC
// whose first packet is the encoder's priming keeps evenly spaced packets
// with the first input sample at the start of the recording; every file
// says its pictures are sRGB colours through the BT.601 matrix in limited
// range.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRate = 60;
constexpr int kFrames = 120;
constexpr int kGop = 15;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kAacPackets = 96;  // the priming packet and 95 of input, about 2 s

const H264Stream& Video() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, false, "ultrafast", kRate);
  return stream;
}

const AacStream& Aac() {
  static const AacStream stream = EncodeAac(kSampleRate, kChannels, kAacPackets);
  return stream;
}

// How late each frame is taken, as a share of the interval, in a cycle: on
// time, woken a little late, and a frame whose encoding ran late so that it
// is taken late and the next one on time again.
constexpr double kLateness[] = {0.0, 0.02, 0.3, 0.7, 0.01, 0.45, 0.0};

int64_t FrameTime(int frame) {
  const double late = kLateness[static_cast<size_t>(frame) % std::size(kLateness)];
  return TimeOf(frame, kRate) + std::llround(late * 1e7 / kRate);
}

// As the AAC encoder stamps its packets: the priming packet one frame
// before the first input sample, which the host took at the start.
int64_t AacTime(int packet) { return TimeOf(int64_t{packet - 1} * Aac().frameSamples, kSampleRate); }

void WriteRecording(int32_t type, const std::filesystem::path& path, const H264Stream& frames = Video(),
                    bool withAudio = true) {
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, kRate);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, kChannels);
  ComPtr<IMuxer> muxer = CreateMuxer(type, path.string(), {videoHead, audioHead});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(frames.sps, frames.pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(Aac().config);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, videoHeader.get());
  ComPtr<IMuxerStream> audio = withAudio ? AddStream(muxer.Get(), audioHead, audioHeader.get()) : nullptr;
  ASSERT_TRUE(video && (audio || !withAudio));
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // Interleaved in time order, as the two workers deliver them.
  int frame = 0;
  int packet = withAudio ? 0 : kAacPackets;
  while (frame < kFrames || packet < kAacPackets) {
    const bool videoNext = packet >= kAacPackets || (frame < kFrames && FrameTime(frame) <= AacTime(packet));
    if (videoNext) {
      kelvo::SampleRecord sample = Sample(frames.packets[static_cast<size_t>(frame)], FrameTime(frame));
      ASSERT_EQ(video->WriteSample(&sample, 0), S_OK);
      ++frame;
    } else {
      kelvo::SampleRecord sample = Sample(Aac().packets[static_cast<size_t>(packet)], AacTime(packet));
      ASSERT_EQ(audio->WriteSample(&sample, packet == 0 ? 0 : Aac().frameSamples), S_OK);
      ++packet;
    }
  }
  ASSERT_EQ(muxer->Close(), S_OK);
}

struct ContainerCase {
  const char* name;
  int32_t type;
  double tick;           // seconds; ffprobe's rounding included
  bool storesDurations;  // MP4 keeps each sample's duration
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

class MuxerTimingTest : public testing::TestWithParam<ContainerCase> {
 protected:
  void SetUp() override {
    WriteRecording(GetParam().type, path_);
    probe_ = RunFfprobe(path_);
    ASSERT_TRUE(probe_.ok);
    ASSERT_EQ(probe_.streams.size(), 2u);
  }
  ScratchFolder folder_;
  std::filesystem::path path_ = folder_ / "timing.out";
  Probe probe_;
};

TEST_P(MuxerTimingTest, JitteredVideoLandsOnItsFrameGridAndDecodesWithoutComplaint) {
  const ContainerCase& c = GetParam();
  int exitCode = -1;
  const std::string complaints =
      RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path_.string()) + " -f null - 2>&1", &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(complaints, "");
  EXPECT_EQ(probe_.streams[0].at("r_frame_rate"), "60/1");

  const std::vector<Fields> packets = probe_.PacketsOf(0);
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  const double start = probe_.Number(packets[0], "pts_time");
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_NEAR(probe_.Number(packets[i], "pts_time") - start, static_cast<double>(i) / kRate, c.tick) << "frame " << i;
    if (c.storesDurations) {
      EXPECT_NEAR(probe_.Number(packets[i], "duration_time"), 1.0 / kRate, c.tick) << "frame " << i;
    }
  }
}

TEST_P(MuxerTimingTest, AacPacketsAreEvenlySpacedWithTheFirstInputSampleAtTheStart) {
  const ContainerCase& c = GetParam();
  const std::vector<Fields> video = probe_.PacketsOf(0);
  const std::vector<Fields> audio = probe_.PacketsOf(1);
  ASSERT_EQ(audio.size(), static_cast<size_t>(kAacPackets));
  ASSERT_FALSE(video.empty());
  const double frameSeconds = static_cast<double>(Aac().frameSamples) / kSampleRate;
  for (size_t i = 1; i < audio.size(); ++i) {
    EXPECT_NEAR(probe_.Number(audio[i], "pts_time") - probe_.Number(audio[i - 1], "pts_time"), frameSeconds, 2 * c.tick)
        << "packet " << i;
  }
  // Packet 1 holds the first input sample, taken with the first frame.
  EXPECT_NEAR(probe_.Number(audio[1], "pts_time"), probe_.Number(video[0], "pts_time"), 2 * c.tick);
}

// The parts of a Matroska file that players seek by: the video track's
// default duration and, per cluster, its blocks in file order.
struct MatroskaLayout {
  struct Block {
    uint64_t track = 0;
    bool keyframe = false;
  };
  uint64_t videoTrack = 0;
  std::optional<uint64_t> videoDefaultDuration;
  std::vector<std::vector<Block>> clusters;
};

class EbmlReader {
 public:
  explicit EbmlReader(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  MatroskaLayout Read() {
    MatroskaLayout layout;
    Walk(0, bytes_.size(), layout);
    return layout;
  }

 private:
  static constexpr uint64_t kSegment = 0x18538067;
  static constexpr uint64_t kTracks = 0x1654AE6B;
  static constexpr uint64_t kTrackEntry = 0xAE;
  static constexpr uint64_t kTrackNumber = 0xD7;
  static constexpr uint64_t kTrackType = 0x83;
  static constexpr uint64_t kDefaultDuration = 0x23E383;
  static constexpr uint64_t kCluster = 0x1F43B675;
  static constexpr uint64_t kSimpleBlock = 0xA3;
  static constexpr uint64_t kBlockGroup = 0xA0;
  static constexpr uint64_t kBlock = 0xA1;
  static constexpr uint64_t kReferenceBlock = 0xFB;
  static constexpr uint64_t kVideoTrackType = 1;

  // A variable-length integer; keepMarker for element ids.
  std::optional<uint64_t> Vint(size_t& at, bool keepMarker) const {
    if (at >= bytes_.size()) return std::nullopt;
    const uint8_t first = bytes_[at];
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8 || at + static_cast<size_t>(length) > bytes_.size()) return std::nullopt;
    uint64_t value = keepMarker ? first : first & (0xFFu >> length);
    for (int i = 1; i < length; ++i) value = (value << 8) | bytes_[at + static_cast<size_t>(i)];
    at += static_cast<size_t>(length);
    return value;
  }

  uint64_t Unsigned(size_t at, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = (value << 8) | bytes_[at + i];
    return value;
  }

  MatroskaLayout::Block ReadBlock(size_t at, bool simple) const {
    MatroskaLayout::Block block;
    block.track = Vint(at, false).value_or(0);
    block.keyframe = simple && (bytes_[at + 2] & 0x80);
    return block;
  }

  void Walk(size_t begin, size_t end, MatroskaLayout& layout, std::optional<uint64_t>* trackNumber = nullptr,
            std::optional<uint64_t>* trackType = nullptr, std::optional<uint64_t>* defaultDuration = nullptr) {
    size_t at = begin;
    while (at < end) {
      const std::optional<uint64_t> id = Vint(at, true);
      const std::optional<uint64_t> size = Vint(at, false);
      if (!id || !size) return;
      const size_t bodyEnd = std::min(end, at + static_cast<size_t>(std::min<uint64_t>(*size, bytes_.size())));
      switch (*id) {
        case kSegment:
        case kTracks:
          Walk(at, bodyEnd, layout);
          break;
        case kTrackEntry: {
          std::optional<uint64_t> number, type, duration;
          Walk(at, bodyEnd, layout, &number, &type, &duration);
          if (type == kVideoTrackType) {
            layout.videoTrack = number.value_or(0);
            layout.videoDefaultDuration = duration;
          }
          break;
        }
        case kTrackNumber:
          if (trackNumber) *trackNumber = Unsigned(at, bodyEnd - at);
          break;
        case kTrackType:
          if (trackType) *trackType = Unsigned(at, bodyEnd - at);
          break;
        case kDefaultDuration:
          if (defaultDuration) *defaultDuration = Unsigned(at, bodyEnd - at);
          break;
        case kCluster:
          layout.clusters.emplace_back();
          Walk(at, bodyEnd, layout);
          break;
        case kSimpleBlock:
          layout.clusters.back().push_back(ReadBlock(at, true));
          break;
        case kBlockGroup:
          ReadGroup(at, bodyEnd, layout);
          break;
        default:
          break;
      }
      at = bodyEnd;
    }
  }

  // A block group holds a key frame unless it refers to another block.
  void ReadGroup(size_t begin, size_t end, MatroskaLayout& layout) const {
    std::optional<MatroskaLayout::Block> block;
    bool refers = false;
    for (size_t at = begin; at < end;) {
      const std::optional<uint64_t> id = Vint(at, true);
      const std::optional<uint64_t> size = Vint(at, false);
      if (!id || !size) break;
      if (*id == kBlock) block = ReadBlock(at, false);
      if (*id == kReferenceBlock) refers = true;
      at += static_cast<size_t>(*size);
    }
    if (!block) return;
    block->keyframe = !refers;
    layout.clusters.back().push_back(*block);
  }

  std::vector<uint8_t> bytes_;
};

// A seek goes to the cluster of the key frame that the cues name; a
// cluster that began with older frames shows a broken picture first.
TEST(MatroskaTiming, EveryKeyFrameBeginsTheVideoOfItsClusterAndTheRateIsTheDefaultDuration) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "clusters.mkv";
  // Small frames and key frames further apart than the cluster time limit:
  // clusters that the limit starts hold little when the key frame comes.
  constexpr int kLongGop = 40;
  const H264Stream small = EncodeH264(64, 64, kFrames, kLongGop, false, "ultrafast", kRate);
  WriteRecording(1, path, small, false);
  const MatroskaLayout layout = EbmlReader(path).Read();
  ASSERT_NE(layout.videoTrack, 0u);
  EXPECT_NEAR(static_cast<double>(layout.videoDefaultDuration.value_or(0)), 1e9 / kRate, 1.0);
  int keyframes = 0;
  int videoBlocks = 0;
  for (size_t c = 0; c < layout.clusters.size(); ++c) {
    bool firstVideo = true;
    for (const MatroskaLayout::Block& block : layout.clusters[c]) {
      if (block.track != layout.videoTrack) continue;
      ++videoBlocks;
      if (block.keyframe) {
        ++keyframes;
        EXPECT_TRUE(firstVideo) << "a key frame inside cluster " << c;
      }
      firstVideo = false;
    }
  }
  EXPECT_EQ(videoBlocks, kFrames);
  EXPECT_EQ(keyframes, (kFrames + kLongGop - 1) / kLongGop);
}

// MPEG-TS has no colour fields of its own; the H.264 stream's say it.
class MuxerColourTest : public MuxerTimingTest {};

TEST_P(MuxerColourTest, VideoSaysItIsBt601LimitedRange) {
  const Fields& video = probe_.streams[0];
  EXPECT_EQ(video.at("color_range"), "tv");
  EXPECT_EQ(video.at("color_space"), "smpte170m");
  EXPECT_EQ(video.at("color_primaries"), "bt709");
  EXPECT_EQ(video.at("color_transfer"), "iec61966-2-1");
}

const ContainerCase kMatroska{"Matroska", 1, 0.0006, false};
const ContainerCase kMp4{"Mp4", 2, 0.00002, true};
const ContainerCase kMpegTs{"MpegTs", 3, 0.00002, false};
const auto kCaseName = [](const testing::TestParamInfo<ContainerCase>& test) { return std::string(test.param.name); };

INSTANTIATE_TEST_SUITE_P(Types, MuxerTimingTest, testing::Values(kMatroska, kMp4, kMpegTs), kCaseName);
INSTANTIATE_TEST_SUITE_P(Types, MuxerColourTest, testing::Values(kMatroska, kMp4), kCaseName);

}  // namespace
}  // namespace muxer_test
