// Live copies of a recording: a local HLS playlist beside a file gets every
// packet the file gets; a refused address, or one that never answers, fails
// alone beside a file (the file stays whole) and is the write failure of a muxer without one; the
// target's credentials never show; only rtmp://, srt:// and playlists are
// taken.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "loopback_socket.h"
#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 45;  // 1.5 s at 30 fps
constexpr int kGop = 15;
constexpr int kSampleRate = 48000;
constexpr int kAacPackets = 70;

const H264Stream& Video() {
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, kGop, false);
  return stream;
}

const AacStream& Aac() {
  static const AacStream stream = EncodeAac(kSampleRate, 2, kAacPackets);
  return stream;
}

std::string Utf8(const KelvoChar* text) { return kelvo::common::ToUtf8(kelvo::common::KString(text)); }

struct LiveState {
  int32_t state = -1;
  std::string text;
};

LiveState ReadLiveState(IMuxer* muxer, int32_t index) {
  ComPtr<IMuxerLiveOutput> live;
  LiveState read;
  KelvoChar text[kelvo::kMuxerStatusTextLength] = {};
  if (muxer->QueryInterface(kelvo::IID_IMuxerLiveOutput, live.ReleaseAndGetVoidAddress()) == S_OK &&
      live->GetLiveState(index, &read.state, text, kelvo::kMuxerStatusTextLength) == S_OK) {
    read.text = Utf8(text);
  }
  return read;
}

kelvo::MuxerStatus ReadStatus(IMuxer* muxer) {
  ComPtr<IMuxerStatus> status;
  kelvo::MuxerStatus record{};
  if (muxer->QueryInterface(kelvo::IID_IMuxerStatus, status.ReleaseAndGetVoidAddress()) == S_OK) {
    status->GetStatus(&record);
  }
  return record;
}

// H.264 and AAC in time order; the muxer's live copies (added before
// BeginWrite) get what the file gets. Returns Close's result.
HRESULT Record(IMuxer* muxer, const std::vector<std::string>& liveTargets) {
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, 2);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(Video().sps, Video().pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(Aac().config);
  ComPtr<IMuxerStream> video = AddStream(muxer, videoHead, videoHeader.get());
  ComPtr<IMuxerStream> audio = AddStream(muxer, audioHead, audioHeader.get());
  ComPtr<IMuxerLiveOutput> live;
  EXPECT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerLiveOutput, live.ReleaseAndGetVoidAddress()), S_OK);
  for (const std::string& target : liveTargets) {
    EXPECT_EQ(live->AddLiveOutput(kelvo::common::FromUtf8(target).c_str()), S_OK) << target;
  }
  EXPECT_EQ(muxer->BeginWrite(), S_OK);
  int audioSent = 0;
  for (int i = 0; i < kFrames; ++i) {
    const int64_t time = TimeOf(i, 30);
    kelvo::SampleRecord frame = Sample(Video().packets[static_cast<size_t>(i)], time);
    EXPECT_EQ(video->WriteSample(&frame, 0), S_OK);
    for (; audioSent < kAacPackets && TimeOf(int64_t{audioSent} * Aac().frameSamples, kSampleRate) <= time;
         ++audioSent) {
      kelvo::SampleRecord block = Sample(Aac().packets[static_cast<size_t>(audioSent)],
                                         TimeOf(int64_t{audioSent} * Aac().frameSamples, kSampleRate));
      EXPECT_EQ(audio->WriteSample(&block, Aac().frameSamples), S_OK);
    }
  }
  return muxer->Close();
}

size_t VideoPackets(const std::filesystem::path& path) {
  const Probe probe = RunFfprobe(path);
  return probe.ok && !probe.streams.empty() ? probe.PacketsOf(0).size() : 0;
}

TEST(MuxerLiveOutput, ACopyBesideTheFileGetsItsPacketsOrFailsAloneAndTheFileStaysWhole) {
  const LoopbackSocket refusing(false);
  const LoopbackSocket silent(true);
  struct Case {
    const char* name;
    int32_t type;
    const char* file;
    std::string live;  // a name in the folder, or an address
    int32_t liveState;
    const char* problem;
  };
  const Case cases[] = {
      {"HLS playlist beside Matroska", 1, "rec.mkv", "rec.m3u8", 2, ""},
      {"HLS playlist beside MPEG-TS", 3, "rec.ts", "rec.m3u8", 2, ""},
      {"refused RTMP beside MP4", 2, "rec.mp4", refusing.RtmpAddress(), 3, "Connection refused"},
      // Stuck in its handshake the whole time: the file is written as if it
      // were not there, and Close cuts it off.
      {"silent RTMP beside Matroska", 1, "rec.mkv", silent.RtmpAddress(), 3, "did not finish within"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const bool local = c.live.find("://") == std::string::npos;
    const std::string live = local ? Utf8Path(folder / c.live) : c.live;
    ComPtr<IMuxer> muxer = CreateMuxer(c.type, Utf8Path(folder / c.file));
    ASSERT_TRUE(muxer);
    EXPECT_EQ(Record(muxer.Get(), {live}), S_OK);
    EXPECT_EQ(ReadStatus(muxer.Get()).writeError, 0) << "a live copy's failure is not the file's";
    const LiveState state = ReadLiveState(muxer.Get(), 0);
    EXPECT_EQ(state.state, c.liveState) << state.text;
    EXPECT_NE(state.text.find(c.problem), std::string::npos) << state.text;
    EXPECT_EQ(state.text.find(kLoopbackKey), std::string::npos) << state.text;
    EXPECT_EQ(VideoPackets(folder / c.file), static_cast<size_t>(kFrames));
    if (local) {
      EXPECT_EQ(VideoPackets(live), static_cast<size_t>(kFrames));
      EXPECT_NE(RunCommand("cat " + ShellQuote(live)).find("#EXT-X-ENDLIST"), std::string::npos);
    }
  }
}

TEST(MuxerLiveOutput, WithoutAFileARefusedAddressIsTheWriteFailureAndItsKeyIsMasked) {
  const LoopbackSocket refusing(false);
  ScratchFolder folder;
  ComPtr<IMuxer> muxer = CreateMuxer(1, refusing.RtmpAddress());
  ASSERT_TRUE(muxer);
  EXPECT_EQ(Record(muxer.Get(), {}), E_FAIL);
  const kelvo::MuxerStatus status = ReadStatus(muxer.Get());
  EXPECT_EQ(status.writeError, ECONNREFUSED);
  const std::string text = Utf8(status.writeErrorText);
  EXPECT_NE(text.find("cannot connect to rtmp://127.0.0.1:"), std::string::npos) << text;
  EXPECT_NE(text.find("/live/****"), std::string::npos) << text;
  EXPECT_EQ(text.find(kLoopbackKey), std::string::npos) << text;
  EXPECT_EQ(ReadLiveState(muxer.Get(), 0).state, 3);
}

TEST(MuxerLiveOutput, OnlyLiveTargetsAreTakenAndOnlyBeforeBeginWrite) {
  ScratchFolder folder;
  ComPtr<IMuxer> muxer = CreateMuxer(1, Utf8Path(folder / "rec.mkv"));
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerLiveOutput> live;
  ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerLiveOutput, live.ReleaseAndGetVoidAddress()), S_OK);
  const struct {
    std::string target;
    HRESULT result;
  } refused[] = {
      {"http://127.0.0.1:8080/live.flv", E_INVALIDARG},
      {"file:///tmp/x.m3u8", E_INVALIDARG},
      {"pipe:1.m3u8", E_INVALIDARG},
      {"tcp://127.0.0.1:1935", E_INVALIDARG},
      {Utf8Path(folder / "other.mkv"), E_INVALIDARG},
      {"udp://127.0.0.1:9000", E_INVALIDARG},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(live->AddLiveOutput(kelvo::common::FromUtf8(c.target).c_str()), c.result) << c.target;
  }
  int32_t state = 0;
  EXPECT_EQ(live->GetLiveState(0, &state, nullptr, 0), E_INVALIDARG) << "nothing was added";
  EXPECT_EQ(Record(muxer.Get(), {}), S_OK);
  EXPECT_EQ(live->AddLiveOutput(kelvo::common::FromUtf8(Utf8Path(folder / "late.m3u8")).c_str()), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(folder / "late.m3u8"));
}

// A live copy's times run on across the recording while parts restart
// theirs: a muxer is either split or copied live, in either order of asking.
TEST(MuxerLiveOutput, ASplitRecordingHasNoLiveCopy) {
  ScratchFolder folder;
  for (const bool liveFirst : {true, false}) {
    SCOPED_TRACE(liveFirst ? "live output first" : "limits first");
    ComPtr<IMuxer> muxer = CreateMuxer(1, Utf8Path(folder / (liveFirst ? "a.mkv" : "b.mkv")));
    ASSERT_TRUE(muxer);
    ComPtr<IMuxerLiveOutput> live;
    ComPtr<IMuxerSegments> segments;
    ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerLiveOutput, live.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(muxer->QueryInterface(kelvo::IID_IMuxerSegments, segments.ReleaseAndGetVoidAddress()), S_OK);
    const std::string playlist = Utf8Path(folder / (liveFirst ? "a.m3u8" : "b.m3u8"));
    if (liveFirst) {
      ASSERT_EQ(live->AddLiveOutput(kelvo::common::FromUtf8(playlist).c_str()), S_OK);
      EXPECT_EQ(segments->SetSegmentLimits(10000000, 0), E_FAIL);
      EXPECT_EQ(segments->SetSegmentLimits(0, 0), S_OK) << "no limit is no split";
    } else {
      ASSERT_EQ(segments->SetSegmentLimits(10000000, 0), S_OK);
      EXPECT_EQ(live->AddLiveOutput(kelvo::common::FromUtf8(playlist).c_str()), E_FAIL);
    }
  }
}

// A local name that looks like a protocol ("pipe:1.mkv") is a file all the
// same: libavformat's other protocols are never picked from a file name.
TEST(MuxerLiveOutput, ALocalNameIsAlwaysAFile) {
  ScratchFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  ComPtr<IMuxer> muxer = CreateMuxer(1, "pipe:1.mkv");
  ASSERT_TRUE(muxer);
  EXPECT_EQ(Record(muxer.Get(), {}), S_OK);
  std::filesystem::current_path(before);
  EXPECT_EQ(VideoPackets(folder / "pipe:1.mkv"), static_cast<size_t>(kFrames));
}

}  // namespace
}  // namespace muxer_test
