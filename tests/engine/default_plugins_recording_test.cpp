// A recording with the shipped configuration and the real plug-ins: 'C264'
// video and 'AAC ' audio, found through the Dll_Info_Config.xml of bin/,
// go through ObjBroker's muxers into each container, and libavformat reads
// both streams back. On Windows this is the whole way a host records.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/com_ptr.h"
#include "engine/kelvo_ex.h"
#include "kelvo/identifiers.h"
#include "streams/audio_sample_source.h"
#include "streams/video_frame_source.h"
#include "support/test_environment.h"

namespace {

using namespace kelvo;
using namespace kelvo::test;

// Records about a second and a half of video and audio into a temporary file, once for each
// container, and then opens that file with libavformat to see what arrived. Test sources feed a
// real engine; the audio blocks are queued by the test in step with the clock. The engine lives in
// an inner scope and is stopped and released before Read looks at the file. Read reduces the file
// to codecs and packet counts, which the test checks at the end.
constexpr int32_t kSampleRate = 48000;
constexpr int32_t kChannels = 2;
constexpr int kTenMsBlocks = 150;  // 1.5 s of audio, 10 ms a block
// 48000 / 100 = 480 sample frames in 10 ms, times 2 channels, times 2 bytes for a 16-bit sample:
// 1920 bytes.
constexpr int32_t kBlockBytes = kSampleRate / 100 * kChannels * 2;

// The defaults describe a file that could not be read: opened becomes true only after both the
// open and the stream search succeed. The arrays cover the first two streams, while streams holds
// the full number, so an extra stream still shows.
struct ReadBack {
  bool opened = false;
  AVCodecID codecs[2] = {AV_CODEC_ID_NONE, AV_CODEC_ID_NONE};
  int packets[2] = {0, 0};
  int streams = 0;
};

ReadBack Read(const std::filesystem::path& file) {
  ReadBack result;
  // libavformat expects file names in UTF-8 on Windows too. In C++20 u8string yields char8_t,
  // hence the cast.
  const std::u8string name = file.u8string();
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, reinterpret_cast<const char*>(name.c_str()), nullptr, nullptr) < 0) return result;
  // Closes the input on each later return. A failed open needs no closing, since libavformat frees
  // the context itself and leaves the pointer null. The deleter passes the address of its own copy
  // because avformat_close_input wants a pointer to the pointer.
  const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
      opened, [](AVFormatContext* context) { avformat_close_input(&context); });
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return result;
  result.opened = true;
  result.streams = static_cast<int>(input->nb_streams);
  for (unsigned i = 0; i < input->nb_streams && i < 2; ++i) result.codecs[i] = input->streams[i]->codecpar->codec_id;
  AVPacket* packet = av_packet_alloc();
  // Any negative result ends the loop, so end of file and a read error look alike here; a file
  // that breaks off shows up as a low packet count.
  while (av_read_frame(input.get(), packet) >= 0) {
    if (packet->stream_index < 2) ++result.packets[packet->stream_index];
    // The one packet is reused; its data reference has to be dropped before the next read or the
    // buffers would leak.
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return result;
}

struct ContainerCase {
  const char* name;
  int32_t type;
  const char* extension;
};

// gtest finds this by argument-dependent lookup and prints the case name in messages instead of
// the raw bytes of the struct.
void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

class DefaultPluginsRecording : public testing::TestWithParam<ContainerCase> {};

TEST_P(DefaultPluginsRecording, RecordsH264AndAacWithTheShippedConfiguration) {
  const std::filesystem::path output = test::ProcessTempPath(std::string("default-plugins") + GetParam().extension);
  // Clears a leftover of an earlier run, so that a recording that writes nothing cannot pass on an
  // old file.
  std::filesystem::remove(output);
  ComPtr<VideoFrameSource> video = MakeDouble<VideoFrameSource>(320, 240);
  StreamInfo info{};
  info.streamType = kStreamTypeVideo;
  info.fourcc = fourcc::kYV12;
  info.width = info.referenceWidth = 320;
  info.height = info.referenceHeight = 240;
  video->SetInfo(info);
  ComPtr<AudioSampleSource> audio = MakeDouble<AudioSampleSource>(kSampleRate, kChannels);
  {
    ComPtr<IKelvoEx> engine(static_cast<IKelvoEx*>(new engine::CKelvoEx()));
    const std::u16string path = output.u16string();
    ASSERT_EQ(engine->SetOutputFile(reinterpret_cast<const KelvoChar*>(path.c_str()), GetParam().type), S_OK);
    CaptureSettings videoSettings{};
    videoSettings.head.streamType = kStreamTypeVideo;
    videoSettings.head.fourcc = fourcc::kSoftwareH264;
    videoSettings.head.frameRate = 30.0;
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(video.Get()), &videoSettings), S_OK);
    CaptureSettings audioSettings{};
    audioSettings.head.streamType = kStreamTypeAudio;
    audioSettings.head.fourcc = fourcc::kAac;
    // For audio the picture fields of the head are reused: width carries the sample rate and
    // height the channel count.
    audioSettings.head.width = kSampleRate;
    audioSettings.head.height = kChannels;
    ASSERT_EQ(engine->AddCaptureStream(static_cast<ICaptureStreamEx*>(audio.Get()), &audioSettings), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    for (int i = 0; i < kTenMsBlocks; ++i) {
      audio->EnqueueNow(kBlockBytes);
      // The sleep keeps the queued audio near real time: 150 rounds of at least 10 ms last 1.5 s
      // or more, which also gives the video side time to deliver pictures.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An EXPECT rather than an ASSERT, so that the file is still read back and removed when Stop
    // reports an error.
    EXPECT_EQ(engine->Stop(), S_OK);
  }
  const ReadBack file = Read(output);
  ASSERT_TRUE(file.opened) << output;
  EXPECT_EQ(file.streams, 2);
  // Stream numbers follow the order of the AddCaptureStream calls: video was added first and is
  // stream 0, audio is stream 1.
  EXPECT_EQ(file.codecs[0], AV_CODEC_ID_H264);
  EXPECT_EQ(file.codecs[1], AV_CODEC_ID_AAC);
  // Loose bounds: a loaded machine may deliver late, but both streams record.
  EXPECT_GE(file.packets[0], 10) << "video pictures";
  // Far below what is due: 1.5 s at 48 kHz is 72,000 samples, about 70 packets of 1024 samples
  // each.
  EXPECT_GE(file.packets[1], 10) << "audio packets";
  // With an error code the removal reports a failure instead of throwing, so cleaning up cannot
  // fail the test.
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
}

INSTANTIATE_TEST_SUITE_P(Containers, DefaultPluginsRecording,
                         testing::Values(ContainerCase{"Matroska", 1, ".mkv"},
                                         ContainerCase{"FragmentedMp4", 2, ".mp4"}, ContainerCase{"MpegTs", 3, ".ts"}),
                         [](const testing::TestParamInfo<ContainerCase>& test) {
                           // gtest allows only letters, digits and underscores in a parameter name
                           // and wants each to be unique, so new container names have to keep to
                           // that.
                           return std::string(test.param.name);
                         });

}  // namespace
