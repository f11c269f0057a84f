// Each muxer type writes H.264 video and AAC or PCM audio, fed from one
// thread per stream, that ffprobe reads back with the expected streams,
// codecs, sizes, packet times, keyframes, durations and stream ids, whose
// video decodes frame by frame, and that seeks to the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "decode_check.h"
#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 60;  // 2 s at 30 fps
// At 30 fps this puts a key frame every half second, which the seek test's bounds depend on.
constexpr int kGop = 15;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kAacPackets = 94;  // 2.005 s
// 20 ms at 48 kHz, so 100 blocks make the 2 s.
constexpr int kPcmBlockSamples = 960;
constexpr int kPcmBlocks = 100;  // 2 s
constexpr double kSeconds = 2.0;

// Encoded on first use and then shared by the tests. WriteRecording calls this and Aac() before it
// starts its threads, so encoding does not delay one writer against the other.
const H264Stream& Video() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, false);
  return stream;
}

const AacStream& Aac() {
  static const AacStream stream = EncodeAac(kSampleRate, kChannels, kAacPackets);
  return stream;
}

// The type is the number given to CreateMuxer: 1 for Matroska, 2 for MP4, 3 for MPEG-TS.
struct WriteCase {
  const char* name;
  int32_t type;
  uint32_t audio;
  const char* audioCodec;
  double tickSeconds;   // half a tick of the container's clock, and ffprobe's rounding
  bool zeroBasedTimes;  // MPEG-TS shifts every time by its decoder delay
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class MuxerWriteTest : public testing::TestWithParam<WriteCase> {};

// The times that a stream's packets were written with, in seconds.
std::vector<double> AudioTimes(const WriteCase& c) {
  // Uses the same TimeOf steps as the audio writer below, so the expected times carry the same
  // rounding to 100 ns. PCM block 3 starts at sample 2880, which is 0.06 s. The two must be
  // changed together.
  std::vector<double> times;
  const int count = c.audio == kAac ? kAacPackets : kPcmBlocks;
  const int step = c.audio == kAac ? Aac().frameSamples : kPcmBlockSamples;
  for (int i = 0; i < count; ++i) times.push_back(static_cast<double>(TimeOf(int64_t{i} * step, kSampleRate)) / 1e7);
  return times;
}

// videoStart: when the first video frame comes, after the audio's first sample.
void WriteRecording(const WriteCase& c, const std::filesystem::path& path, int64_t videoStart = 0) {
  // The order is fixed: heads announced, streams added with their codec headers, ids set,
  // BeginWrite, samples, Close. A failed ASSERT leaves only this function, so the calling test
  // goes on and fails again on the file it reads.
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(c.audio, kSampleRate, kChannels);
  ComPtr<IMuxer> muxer = CreateMuxer(c.type, path.string(), {videoHead, audioHead});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(Video().sps, Video().pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(Aac().config);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, videoHeader.get());
  // PCM needs no codec header, so its stream gets null; AAC passes its configuration blob.
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, c.audio == kAac ? audioHeader.get() : nullptr);
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(SetStreamId(video.Get(), 11), S_OK);
  EXPECT_EQ(SetStreamId(audio.Get(), 12), S_OK);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);

  // Each thread writes only its own stream, so the order in which samples of the two streams reach
  // the muxer differs from run to run and the checks may not depend on it. The lambdas capture
  // locals by reference, which holds because both threads are joined before this function returns.
  std::thread videoWriter([&] {
    for (int i = 0; i < kFrames; ++i) {
      // videoStart moves the video alone; audio still begins at 0.
      kelvo::SampleRecord sample = Sample(Video().packets[static_cast<size_t>(i)], videoStart + TimeOf(i, 30));
      EXPECT_EQ(video->WriteSample(&sample, 0), S_OK);
    }
  });
  std::thread audioWriter([&] {
    for (int i = 0; i < (c.audio == kAac ? kAacPackets : kPcmBlocks); ++i) {
      if (c.audio == kAac) {
        kelvo::SampleRecord sample =
            Sample(Aac().packets[static_cast<size_t>(i)], TimeOf(int64_t{i} * Aac().frameSamples, kSampleRate));
        // AAC passes its samples per packet as the second argument; PCM and video pass 0.
        EXPECT_EQ(audio->WriteSample(&sample, Aac().frameSamples), S_OK);
      } else {
        const Bytes block = PcmBlock(kPcmBlockSamples, kChannels, i * kPcmBlockSamples);
        kelvo::SampleRecord sample = Sample(block, TimeOf(int64_t{i} * kPcmBlockSamples, kSampleRate));
        EXPECT_EQ(audio->WriteSample(&sample, 0), S_OK);
      }
    }
  });
  // Both writers must be done before Close, or a sample could arrive at a muxer that is finishing
  // its file.
  videoWriter.join();
  audioWriter.join();
  EXPECT_EQ(muxer->Close(), S_OK);
}

TEST_P(MuxerWriteTest, FileReadsBackWithEveryPacketInPlace) {
  const WriteCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "recording.out";
  WriteRecording(c, path);
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"recording.out"}) << "no temporary file or sidecar is left";

  const Probe probe = RunFfprobe(path);
  ASSERT_TRUE(probe.ok);
  ASSERT_EQ(probe.streams.size(), 2u);
  // Streams are read back in the order they were added: video first, then audio.
  const Fields& videoStream = probe.streams[0];
  const Fields& audioStream = probe.streams[1];
  EXPECT_EQ(videoStream.at("codec_name"), "h264");
  EXPECT_EQ(videoStream.at("width"), std::to_string(kWidth));
  EXPECT_EQ(videoStream.at("height"), std::to_string(kHeight));
  EXPECT_EQ(audioStream.at("codec_name"), c.audioCodec);
  EXPECT_EQ(audioStream.at("sample_rate"), std::to_string(kSampleRate));
  EXPECT_EQ(audioStream.at("channels"), std::to_string(kChannels));

  const std::vector<Fields> videoPackets = probe.PacketsOf(0);
  const std::vector<Fields> audioPackets = probe.PacketsOf(1);
  ASSERT_EQ(videoPackets.size(), static_cast<size_t>(kFrames));
  // For MPEG-TS the first video packet's time is taken off both streams. Subtracting each stream's
  // own start instead would hide audio that has drifted against the video.
  const double offset = c.zeroBasedTimes ? 0.0 : probe.Number(videoPackets[0], "pts_time");
  for (size_t i = 0; i < videoPackets.size(); ++i) {
    const double expected = static_cast<double>(TimeOf(static_cast<int64_t>(i), 30)) / 1e7;
    EXPECT_NEAR(probe.Number(videoPackets[i], "pts_time") - offset, expected, c.tickSeconds) << "video packet " << i;
    // A K at the front of ffprobe's flags marks a key frame; it must agree with what the encoder
    // reported for that frame.
    EXPECT_EQ(videoPackets[i].at("flags").front() == 'K', Video().keyframes[i]) << "video packet " << i;
  }
  const std::vector<double> audioTimes = AudioTimes(c);
  ASSERT_EQ(audioPackets.size(), audioTimes.size());
  for (size_t i = 0; i < audioPackets.size(); ++i) {
    EXPECT_NEAR(probe.Number(audioPackets[i], "pts_time") - offset, audioTimes[i], c.tickSeconds)
        << "audio packet " << i;
  }
  // The tolerance takes in the AAC audio, which runs to 2.005 s.
  EXPECT_NEAR(probe.Number(probe.format, "duration"), kSeconds, 0.1);

  // Packet times and flags can be right around damaged frame data, so the video is decoded too and
  // must yield all 60 frames without an error.
  const DecodedVideo decoded = DecodeVideo(path);
  EXPECT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.errors, 0);
  EXPECT_EQ(decoded.frames, kFrames);
  EXPECT_EQ(decoded.width, kWidth);
}

// Matroska and MP4: MPEG-TS has neither per-stream text for the stream ids
// nor an index; its players seek by byte position.
class MuxerIndexedWriteTest : public MuxerWriteTest {};

TEST_P(MuxerIndexedWriteTest, StreamIdsAreRecordedInTheStreams) {
  const WriteCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "recording.out";
  WriteRecording(c, path);
  const Probe probe = RunFfprobe(path);
  ASSERT_EQ(probe.streams.size(), 2u);
  // Matroska keeps the id as a tag of its own with the bare number, such as 11. MP4 carries it in
  // the handler name, as STREAM_ID=11.
  const std::string key = c.type == 1 ? "tag:STREAM_ID" : "tag:handler_name";
  const std::string prefix = c.type == 1 ? "" : "STREAM_ID=";
  EXPECT_EQ(probe.streams[0].at(key), prefix + "11");
  EXPECT_EQ(probe.streams[1].at(key), prefix + "12");
}

// Streams whose first packets come at different times stay in sync.
TEST_P(MuxerWriteTest, LateStartingStreamKeepsItsOffset) {
  const WriteCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "recording.out";
  constexpr int64_t kVideoStart = 5000000;  // 0.5 s
  WriteRecording(c, path, kVideoStart);
  const Probe probe = RunFfprobe(path);
  const std::vector<Fields> videoPackets = probe.PacketsOf(0);
  const std::vector<Fields> audioPackets = probe.PacketsOf(1);
  ASSERT_FALSE(videoPackets.empty());
  ASSERT_FALSE(audioPackets.empty());
  // Comparing the two first packets with each other cancels the MPEG-TS shift. Both times are
  // rounded to the container's clock, hence twice the tick.
  EXPECT_NEAR(probe.Number(videoPackets.front(), "pts_time") - probe.Number(audioPackets.front(), "pts_time"), 0.5,
              c.tickSeconds * 2);
}

// Players that seek need an index: Matroska's cues, MP4's sample table
// that Close writes.
TEST_P(MuxerIndexedWriteTest, SeekToTheMiddleLandsOnTheKeyframeBeforeIt) {
  const WriteCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "recording.out";
  WriteRecording(c, path);
  // 1.1 s lies clear of the key frame at 1.0 s (frame 30), so rounding cannot decide which side of
  // it the seek starts from.
  constexpr double kMiddle = kSeconds / 2 + 0.1;
  // The interval seeks to 1.1 s and reads a single packet, the one the seek landed on.
  const Probe seek = RunFfprobe(path, "-select_streams v:0 -read_intervals " + std::to_string(kMiddle) + "%+#1");
  ASSERT_EQ(seek.packets.size(), 1u);
  const double landed = seek.Number(seek.packets[0], "pts_time");
  // The bounds allow times above 0.6 s and up to 1.1 s. With key frames at 0.5, 1.0 and 1.5 s only
  // 1.0 fits: landing one key frame too early or on the next one fails.
  EXPECT_LE(landed, kMiddle + c.tickSeconds);
  EXPECT_GT(landed, kMiddle - static_cast<double>(kGop) / 30.0);
  EXPECT_EQ(seek.packets[0].at("flags").front(), 'K');
}

// Both lists have one entry per block, since no sample may be dropped or merged.
struct TimeCase {
  const char* name;
  int32_t type;
  std::vector<int64_t> times;    // 100-ns, kTimeNotSet for none
  std::vector<double> expected;  // seconds in the file
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class MuxerTimeTest : public testing::TestWithParam<TimeCase> {};

// 100 ms blocks of 8 kHz PCM.
TEST_P(MuxerTimeTest, EveryPacketGetsATimeThatAdvances) {
  const TimeCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "times.out";
  const kelvo::SettingsHead head = AudioHead(kPcm, 8000, 1);
  ComPtr<IMuxer> muxer = CreateMuxer(c.type, path.string(), {head});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // 800 samples at 8 kHz last 0.1 s, which is the step an unset time has to advance by.
  const Bytes block = PcmBlock(800, 1, 0);
  for (int64_t time : c.times) {
    kelvo::SampleRecord sample = Sample(block, time);
    ASSERT_EQ(stream->WriteSample(&sample, 0), S_OK);
  }
  ASSERT_EQ(muxer->Close(), S_OK);
  const Probe probe = RunFfprobe(path);
  const std::vector<Fields> packets = probe.PacketsOf(0);
  ASSERT_EQ(packets.size(), c.expected.size());
  for (size_t i = 0; i < packets.size(); ++i)
    EXPECT_NEAR(probe.Number(packets[i], "pts_time"), c.expected[i], 1e-6) << i;
}

// In the first case the unset times follow at 0 + 0.1 and 0.1 + 0.1 s, and the given 1.0 s is then
// kept, leaving a gap. In the second the repeated 0.1 s moves on by one tick of 1/8000 s to
// 0.100125 s, and the next block still keeps its own 0.2 s.
INSTANTIATE_TEST_SUITE_P(
    Rules, MuxerTimeTest,
    testing::Values(TimeCase{"UnsetTimesFollowThePreviousPacket",
                             1,
                             {0, kelvo::kTimeNotSet, kelvo::kTimeNotSet, 10000000},
                             {0.0, 0.1, 0.2, 1.0}},
                    TimeCase{"EqualTimesMoveOneTick", 2, {0, 1000000, 1000000, 2000000}, {0.0, 0.1, 0.100125, 0.2}}),
    [](const testing::TestParamInfo<TimeCase>& test) { return std::string(test.param.name); });

// Matroska's times are whole milliseconds, so rounding alone can move one by 0.5 ms; the MP4 cases
// are held to a much finer limit.
const WriteCase kIndexedCases[] = {WriteCase{"MatroskaAac", 1, kAac, "aac", 0.0006, true},
                                   WriteCase{"MatroskaPcm", 1, kPcm, "pcm_s16le", 0.0006, true},
                                   WriteCase{"Mp4Aac", 2, kAac, "aac", 0.00002, true},
                                   WriteCase{"Mp4Pcm", 2, kPcm, "pcm_s16le", 0.00002, true}};
// GoogleTest allows only letters, digits and underscores in these names, and they must be unique
// within a suite.
const auto kCaseName = [](const testing::TestParamInfo<WriteCase>& test) { return std::string(test.param.name); };

// MPEG-TS joins only this suite, with AAC.
INSTANTIATE_TEST_SUITE_P(Types, MuxerWriteTest,
                         testing::Values(kIndexedCases[0], kIndexedCases[1], kIndexedCases[2], kIndexedCases[3],
                                         WriteCase{"MpegTsAac", 3, kAac, "aac", 0.00002, false}),
                         kCaseName);
// The derived fixture does not inherit the base suite's tests, so this line runs only the stream
// id and seek tests.
INSTANTIATE_TEST_SUITE_P(Types, MuxerIndexedWriteTest, testing::ValuesIn(kIndexedCases), kCaseName);

}  // namespace
}  // namespace muxer_test
