// Codec configuration that arrives after BeginWrite, or only inside the
// packets, still gives a correct file header (no output file is named
// before it); a stream that never gets one is left out once the waiting
// packets span the wait limit; a changed header is not taken after the
// file header. MPEG-TS leaves an AV1 stream out and says why.
#include <gtest/gtest.h>

#include <filesystem>

#include "decode_check.h"
#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"
#include "support/log_capture.h"

namespace muxer_test {
namespace {

// H.264 codes whole 16 by 16 macroblocks, so 322 by 242 is coded as 336 by 256 (21 by 16 blocks)
// and cropped by 14 each way. A muxer that took the coded size and ignored the cropping would fail
// the size checks.
constexpr int kWidth = 322;  // not whole macroblocks: the SPS crops
constexpr int kHeight = 242;
constexpr int kFrames = 30;
constexpr int kGop = 10;

// Encoded on first use and then shared by the tests that ask for it, so the stream must stay
// constant. The last argument is false here: the tests pass the SPS and PPS to the muxer
// separately.
const H264Stream& GlobalHeaderVideo() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, false);
  return stream;
}

// The same pictures with the last argument true, which puts the parameter sets into the packets. A
// test using it gives the muxer no codec header at all.
const H264Stream& InBandVideo() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, true);
  return stream;
}

// Joins the SPS and the PPS, in that order, into the single blob that one of the two arrival cases
// passes as its codec header.
Bytes Concatenated(const Bytes& first, const Bytes& second) {
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  return both;
}

// In both cases BeginWrite runs without a configuration. They differ in whether SetCodecHeader
// delivers it before the first packet or the muxer must find it in the packets themselves.
enum class Arrival { kSingleBlobAfterBeginWrite, kOnlyInPackets };

struct HeaderCase {
  const char* name;
  int32_t type;
  Arrival arrival;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class MuxerHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(MuxerHeaderTest, FileHeaderWaitsForTheConfigurationAndIsRight) {
  const HeaderCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / "late.out";
  const bool inBand = c.arrival == Arrival::kOnlyInPackets;
  const H264Stream& video = inBand ? InBandVideo() : GlobalHeaderVideo();
  // The head's size is only the request; the SPS decides.
  const kelvo::SettingsHead head = VideoHead(kelvo::fourcc::kUREG, 0, 0, 30.0);
  ComPtr<IMuxer> muxer = CreateMuxer(c.type, path.string(), {head});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head, nullptr);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // BeginWrite succeeds although the header cannot be written yet, so success here does not mean
  // that an output file exists.
  EXPECT_FALSE(std::filesystem::exists(path)) << "no output file before its header";

  if (!inBand) {
    const OwnedCodecHeader header = OwnedCodecHeader::Single(Concatenated(video.sps, video.pps));
    ASSERT_EQ(stream->SetCodecHeader(header.get()), S_OK);
    // The temporary name shows that the file has been started while the final name is still
    // absent. The final name is expected only once packets have been written.
    EXPECT_TRUE(std::filesystem::exists(path.string() + ".part"))
        << "the file is begun as soon as the configuration is there";
    EXPECT_FALSE(std::filesystem::exists(path)) << "a header alone is not published";
  }
  for (int i = 0; i < kFrames; ++i) {
    kelvo::SampleRecord sample = Sample(video.packets[static_cast<size_t>(i)], TimeOf(i, 30));
    ASSERT_EQ(stream->WriteSample(&sample, 0), S_OK);
  }
  // Close must come before the probe: it finishes the file that ffprobe and the decoder read.
  ASSERT_EQ(muxer->Close(), S_OK);

  const Probe probe = RunFfprobe(path);
  ASSERT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.streams[0].at("width"), std::to_string(kWidth));
  EXPECT_EQ(probe.streams[0].at("height"), std::to_string(kHeight));
  // Packets that arrived while the header was pending must be written too, so the count equals the
  // number sent.
  EXPECT_EQ(probe.PacketsOf(0).size(), static_cast<size_t>(kFrames));
  // The probe reports what the container and its parser say; decoding also proves that the stored
  // configuration fits the pictures, since a wrong SPS or PPS would show as errors, missing frames
  // or another size.
  const DecodedVideo decoded = DecodeVideo(path);
  EXPECT_EQ(decoded.errors, 0);
  EXPECT_EQ(decoded.frames, kFrames);
  EXPECT_EQ(decoded.width, kWidth);
  EXPECT_EQ(decoded.height, kHeight);
}

// Covers both arrivals for all three types, as each container stores the configuration in its own
// way.
INSTANTIATE_TEST_SUITE_P(Arrivals, MuxerHeaderTest,
                         testing::Values(HeaderCase{"MatroskaSingleBlob", 1, Arrival::kSingleBlobAfterBeginWrite},
                                         HeaderCase{"MatroskaInPackets", 1, Arrival::kOnlyInPackets},
                                         HeaderCase{"Mp4SingleBlob", 2, Arrival::kSingleBlobAfterBeginWrite},
                                         HeaderCase{"Mp4InPackets", 2, Arrival::kOnlyInPackets},
                                         HeaderCase{"MpegTsSingleBlob", 3, Arrival::kSingleBlobAfterBeginWrite},
                                         HeaderCase{"MpegTsInPackets", 3, Arrival::kOnlyInPackets}),
                         [](const testing::TestParamInfo<HeaderCase>& test) { return std::string(test.param.name); });

// A video stream whose encoder never produces: the audio must not wait forever.
TEST(MuxerHeaderWait, StreamWithoutConfigurationIsLeftOutAfterTheWaitLimit) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "silent-video.mkv";
  // This stream gets neither a codec header nor a packet, so nothing but the wait limit can
  // release the audio.
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, 320, 240, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kPcm, 8000, 1);
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string(), {videoHead, audioHead});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, nullptr);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, nullptr);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);

  constexpr int kBlockSamples = 800;  // 100 ms
  // 70 blocks of 100 ms make 7 s, well past the limit. The run therefore covers both the packets
  // held back and the 18 written after the header is out.
  constexpr int kBlocks = 70;
  // Stays -1 until the output is first seen, so a file that never appears during the loop fails
  // the check as well.
  int blocksWhenHeaderAppeared = -1;
  for (int i = 0; i < kBlocks; ++i) {
    const Bytes block = PcmBlock(kBlockSamples, 1, i * kBlockSamples);
    kelvo::SampleRecord sample = Sample(block, TimeOf(int64_t{i} * kBlockSamples, 8000));
    ASSERT_EQ(audio->WriteSample(&sample, 0), S_OK);
    // The output name appearing is the sign that the header was written. The index starts at 0, so
    // i + 1 counts the blocks sent. Block 51 starts at exactly 5.0 s, which does not yet exceed
    // the limit; block 52 starts at 5.1 s and does. The first sighting is kept.
    if (blocksWhenHeaderAppeared < 0 && std::filesystem::exists(path)) blocksWhenHeaderAppeared = i + 1;
  }
  // The waiting packets span more than 5 s once block 52 (5.1 s) is in.
  EXPECT_EQ(blocksWhenHeaderAppeared, 52);
  ASSERT_EQ(muxer->Close(), S_OK);

  const Probe probe = RunFfprobe(path);
  // Audio was added second but is stream 0 in the file, because the video that was left out takes
  // no place there.
  ASSERT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.streams[0].at("codec_name"), "pcm_s16le");
  EXPECT_EQ(probe.PacketsOf(0).size(), static_cast<size_t>(kBlocks)) << "no audio packet is lost by the wait";
}

TEST(MuxerHeaderWait, RecordingWhoseOnlyStreamNeverGetsAHeaderLeavesNoFile) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "headerless.mp4";
  const kelvo::SettingsHead head = VideoHead(kelvo::fourcc::kIntelH264, 320, 240, 30.0);
  ComPtr<IMuxer> muxer = CreateMuxer(2, path.string(), {head});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head, nullptr);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // These three bytes hold no start code, so the muxer cannot find parameter sets in them and the
  // stream stays without a configuration.
  const Bytes notAnnexB = {0x65, 0x88, 0x84};
  kelvo::SampleRecord sample = Sample(notAnnexB, 0);
  // Accepting a packet is no promise that it can be stored: it waits for a header that never
  // comes, and the loss is reported only by Close.
  EXPECT_EQ(stream->WriteSample(&sample, 0), S_OK);
  EXPECT_EQ(muxer->Close(), E_FAIL) << "nothing could be written";
  EXPECT_TRUE(folder.Files().empty()) << "neither the output nor its temporary file";
}

TEST(MuxerHeaderWait, ChangedHeaderAfterTheFileHeaderIsIgnored) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "changed.mkv";
  const H264Stream& video = GlobalHeaderVideo();
  // One small picture, encoded only for its parameter sets. They describe 64 by 48, so using them
  // for the real packets would break decoding.
  const H264Stream other = EncodeH264(64, 48, 1, 1, false);
  const kelvo::SettingsHead head = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, 30.0);
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string(), {head});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader first = OwnedCodecHeader::Pair(video.sps, video.pps);
  const OwnedCodecHeader changed = OwnedCodecHeader::Pair(other.sps, other.pps);
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head, first.get());
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  for (int i = 0; i < kFrames; ++i) {
    // Even frames repeat the original header and odd frames offer the other one, so a change is
    // offered 15 times. Each call reports success even though the new header is ignored.
    EXPECT_EQ(stream->SetCodecHeader(i % 2 ? changed.get() : first.get()), S_OK);
    kelvo::SampleRecord sample = Sample(video.packets[static_cast<size_t>(i)], TimeOf(i, 30));
    ASSERT_EQ(stream->WriteSample(&sample, 0), S_OK);
  }
  ASSERT_EQ(muxer->Close(), S_OK);
  const DecodedVideo decoded = DecodeVideo(path);
  // The packets are all from the first encoding, so they decode without errors only if its header
  // stayed in force.
  EXPECT_EQ(decoded.errors, 0);
  EXPECT_EQ(decoded.frames, kFrames);
  EXPECT_EQ(decoded.width, kWidth);
}

TEST(MuxerHeaderWait, MpegTsLeavesAv1OutWithAClearReason) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "av1.ts";
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareAv1, 320, 240, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, 48000, 2);
  const AacStream aac = EncodeAac(48000, 2, 10);
  // Must exist before AddStream is called, because the message is expected as soon as the AV1
  // stream is added, not at BeginWrite.
  const kelvo::test::LogCapture log;
  ComPtr<IMuxer> muxer = CreateMuxer(3, path.string(), {videoHead, audioHead});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, nullptr);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead, audioHeader.get());
  EXPECT_TRUE(log.Contains("MPEG-TS carries no AV1 here; record AV1 to Matroska or MP4")) << log.Added();
  ComPtr<IMuxerStatus> status;
  ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerStatus, status.ReleaseAndGetVoidAddress()), S_OK);
  kelvo::MuxerStatus state{};
  ASSERT_EQ(status->GetStatus(&state), S_OK);
  // The status lists streams in the order they were added, and the stream that was left out keeps
  // its index 0 there, although the finished file contains only the audio.
  EXPECT_EQ(state.streams[0].state, kelvo::kMuxerStreamLeftOut) << "the AV1 stream";
  EXPECT_EQ(state.streams[1].state, kelvo::kMuxerStreamWaiting) << "the sound, before BeginWrite";

  ASSERT_EQ(muxer->BeginWrite(), S_OK) << "the sound is still recorded";
  const Bytes frame = {0x12, 0x00, 0x0a, 0x0b, 0x00, 0x00, 0x00};
  kelvo::SampleRecord picture = Sample(frame, 0);
  // Writing to the stream that was left out still succeeds, so a host that feeds both streams need
  // not treat this one specially.
  EXPECT_EQ(video->WriteSample(&picture, 0), S_OK);
  for (size_t i = 0; i < aac.packets.size(); ++i) {
    // The index is widened to 64 bits before the multiplication so that the sample position is
    // computed in the type TimeOf receives.
    kelvo::SampleRecord sample = Sample(aac.packets[i], TimeOf(int64_t(i) * aac.frameSamples, 48000));
    ASSERT_EQ(audio->WriteSample(&sample, aac.frameSamples), S_OK);
  }
  ASSERT_EQ(muxer->Close(), S_OK);
  const Probe probe = RunFfprobe(path);
  ASSERT_TRUE(probe.ok);
  ASSERT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.streams[0].at("codec_name"), "aac");

  // With AV1 as the only stream nothing remains to record, so BeginWrite itself fails. An H.264
  // stream without a header is different: it may still get one, so there BeginWrite succeeds and
  // the failure comes at Close.
  ComPtr<IMuxer> videoOnly = CreateMuxer(3, (folder / "av1-only.ts").string(), {videoHead});
  ASSERT_TRUE(videoOnly);
  ComPtr<IMuxerStream> alone = AddStream(videoOnly.Get(), videoHead, nullptr);
  EXPECT_EQ(videoOnly->BeginWrite(), E_FAIL) << "nothing that MPEG-TS can carry";
  EXPECT_FALSE(std::filesystem::exists(folder / "av1-only.ts"));
}

}  // namespace
}  // namespace muxer_test
