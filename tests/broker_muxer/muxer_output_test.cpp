// A second recording to the same path is refused while the first writes,
// and IMuxerStatus tells
// the host each stream's state and count and the first write failure,
// after which what was written stays readable.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

namespace fs = std::filesystem;

// One block of 1024 samples lasts about 21.3 ms at this rate, and at 16 bits in stereo it takes
// 4096 bytes. The packet counts and the file size limit in the tests below rest on these figures.
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlockSamples = 1024;

// Returns a zeroed record when the interface is absent, after marking the test as failed. It has a
// return value, so it cannot use the fatal ASSERT macros; callers go on with the zeros.
kelvo::MuxerStatus StatusOf(IMuxer* muxer) {
  ComPtr<IMuxerStatus> status;
  kelvo::MuxerStatus record{};
  if (muxer->QueryInterface(kelvo::IID_IMuxerStatus, status.ReleaseAndGetVoidAddress()) != S_OK) {
    ADD_FAILURE() << "no IMuxerStatus";
    return record;
  }
  EXPECT_EQ(status->GetStatus(&record), S_OK);
  return record;
}

std::string ErrorText(const kelvo::MuxerStatus& status) {
  std::string text;
  // Units from 0x80 up become '?', so the result is plain ASCII and can be searched for words and
  // for ASCII file names.
  for (const KelvoChar* c = status.writeErrorText; *c; ++c) text += static_cast<char>(*c < 0x80 ? *c : '?');
  return text;
}

// PCM blocks from block `first` on; the result of the last write.
HRESULT WritePcm(IMuxerStream* stream, int first, int count) {
  HRESULT result = S_OK;
  // The loop does not stop at a failed write. The full-file test relies on this to keep writing
  // after the first failure. A count of zero returns S_OK.
  for (int i = first; i < first + count; ++i) {
    // The index counts from the start of the recording, so a later call with a higher `first`
    // continues both the sound and its time stamps. The sample only points into `block`, which
    // therefore has to live until WriteSample returns.
    const Bytes block = PcmBlock(kBlockSamples, kChannels, i * kBlockSamples);
    kelvo::SampleRecord sample = Sample(block, TimeOf(int64_t{i} * kBlockSamples, kRate));
    result = stream->WriteSample(&sample, 0);
  }
  return result;
}

// The cast drops the fraction: 2.0 s is 93.75 blocks and gives 93, 1.0 s gives 46. Counts for two
// spans may thus add up to less than the count for their sum.
constexpr int BlocksFor(double seconds) { return static_cast<int>(seconds * kRate / kBlockSamples); }

TEST(MuxerOutputLock, ASecondRecordingToTheSamePathIsRefusedWhileTheFirstWrites) {
  ScratchFolder folder;
  const fs::path path = folder / "shared.mkv";
  const kelvo::SettingsHead head = AudioHead(kPcm, kRate, kChannels);
  // Each call builds a whole new muxer on the same path. The muxer comes back even when BeginWrite
  // fails, because the refused one is still asked for its status; the stream goes out through the
  // pointer so that it outlives the lambda.
  const auto begin = [&](ComPtr<IMuxerStream>* stream) {
    ComPtr<IMuxer> muxer = CreateMuxer(1, path.string(), {head});
    *stream = AddStream(muxer.Get(), head);
    return std::make_pair(muxer, muxer->BeginWrite());
  };
  ComPtr<IMuxerStream> firstStream;
  auto [first, firstResult] = begin(&firstStream);
  ASSERT_EQ(firstResult, S_OK);

  struct Moment {
    const char* name;
    double secondsWrittenBefore;  // by the first recording
  };
  // The first pass writes nothing, so the second recorder meets a file that has no media yet. The
  // second pass first writes 93 blocks and checks that the output path exists, so the refusal is
  // tested on both sides of publication.
  for (const Moment moment : {Moment{"under the temporary name", 0.0}, Moment{"published", 2.0}}) {
    SCOPED_TRACE(moment.name);
    if (moment.secondsWrittenBefore > 0) {
      ASSERT_EQ(WritePcm(firstStream.Get(), 0, BlocksFor(moment.secondsWrittenBefore)), S_OK);
      ASSERT_TRUE(fs::exists(path));
    }
    ComPtr<IMuxerStream> secondStream;
    auto [second, secondResult] = begin(&secondStream);
    EXPECT_NE(secondResult, S_OK);
    // The refusal is read from the second muxer itself, whose BeginWrite has just failed, and
    // before its Close.
    const kelvo::MuxerStatus status = StatusOf(second.Get());
    EXPECT_EQ(status.writeError, EBUSY);
    EXPECT_NE(ErrorText(status).find("another recording"), std::string::npos) << ErrorText(status);
    second->Close();
  }
  // Continues at block 93, where the loop stopped, after both refused muxers were closed. The
  // expected total is 93 + 46 = 139 packets; BlocksFor(3.0) would give 140, so the two counts have
  // to be added separately.
  ASSERT_EQ(WritePcm(firstStream.Get(), BlocksFor(2.0), BlocksFor(1.0)), S_OK);
  ASSERT_EQ(first->Close(), S_OK);
  const Probe probe = RunFfprobe(path);
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.PacketsOf(0).size(), static_cast<size_t>(BlocksFor(2.0) + BlocksFor(1.0)))
      << "the first recording is whole";

  ComPtr<IMuxerStream> laterStream;
  // `first` still holds its muxer here, so it is Close, not the last release of the object, that
  // has to free the path.
  auto [later, laterResult] = begin(&laterStream);
  EXPECT_EQ(laterResult, S_OK) << "the lock goes with the first recording's Close";
  later->Close();
}

TEST(MuxerStatusReport, EachStreamHasItsStateAndCountInAddStreamOrder) {
  ScratchFolder folder;
  const H264Stream video = EncodeH264(64, 48, 3, 30, false);
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kUREG, 64, 48, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kPcm, kRate, kChannels);
  // This head is the one the muxer is expected to leave out. It sits between usable streams to
  // show that a stream left out keeps its place in the report and does not shift the ones after
  // it.
  const kelvo::SettingsHead unusableHead = AudioHead(kelvo::MakeFourcc("MP3 "), kRate, kChannels);
  const kelvo::SettingsHead keysHead = DataHead(kelvo::fourcc::kKeyboard);
  ComPtr<IMuxer> muxer =
      CreateMuxer(1, (folder / "status.mkv").string(), {videoHead, audioHead, unusableHead, keysHead});
  ComPtr<IMuxerStream> videoStream = AddStream(muxer.Get(), videoHead);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead);
  ComPtr<IMuxerStream> unusable = AddStream(muxer.Get(), unusableHead);
  ComPtr<IMuxerStream> keys = AddStream(muxer.Get(), keysHead);

  using State = kelvo::MuxerStreamState;
  const auto expect = [&](const char* moment, std::vector<std::pair<State, uint64_t>> streams) {
    SCOPED_TRACE(moment);
    const kelvo::MuxerStatus status = StatusOf(muxer.Get());
    EXPECT_EQ(status.writeError, 0);
    EXPECT_EQ(status.writeErrorText[0], 0);
    // A fatal failure leaves only this lambda, not the test, but it keeps the loop below from
    // comparing entries the muxer did not report.
    ASSERT_EQ(status.streamCount, static_cast<int32_t>(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
      EXPECT_EQ(status.streams[i].state, streams[i].first) << "stream " << i;
      EXPECT_EQ(status.streams[i].packetsWritten, streams[i].second) << "stream " << i;
    }
    // The entry just past the last stream must be marked as unused. With four streams this reads
    // index 4, so the status array needs room for more entries than the test adds.
    EXPECT_EQ(status.streams[streams.size()].state, kelvo::kMuxerStreamNone);
  };
  expect("before BeginWrite", {{State::kMuxerStreamWaiting, 0},
                               {State::kMuxerStreamWaiting, 0},
                               {State::kMuxerStreamLeftOut, 0},
                               {State::kMuxerStreamWaiting, 0}});
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  ASSERT_EQ(WritePcm(audio.Get(), 0, 3), S_OK);
  const Bytes key = {'{', '}'};
  kelvo::SampleRecord item = Sample(key, 0);
  ASSERT_EQ(keys->WriteSample(&item, 0), S_OK);
  // The three sound blocks were accepted with S_OK but count as 0, since the muxer holds them
  // until the video header is known. The keystroke item does not wait and counts at once.
  expect("the video waits for its codec header", {{State::kMuxerStreamWaiting, 0},
                                                  {State::kMuxerStreamWaiting, 0},
                                                  {State::kMuxerStreamLeftOut, 0},
                                                  {State::kMuxerStreamWriting, 1}});

  const OwnedCodecHeader header = OwnedCodecHeader::Pair(video.sps, video.pps);
  ASSERT_EQ(videoStream->SetCodecHeader(header.get()), S_OK);
  for (int i = 0; i < 2; ++i) {
    kelvo::SampleRecord frame = Sample(video.packets[static_cast<size_t>(i)], TimeOf(i, 30));
    ASSERT_EQ(videoStream->WriteSample(&frame, 0), S_OK);
  }
  // With the header set, the sound count goes from 0 straight to 3 although no more sound was
  // written: the blocks held back have been written, not dropped.
  expect("every stream in the file", {{State::kMuxerStreamWriting, 2},
                                      {State::kMuxerStreamWriting, 3},
                                      {State::kMuxerStreamLeftOut, 0},
                                      {State::kMuxerStreamWriting, 1}});
  ASSERT_EQ(muxer->Close(), S_OK);
  // The muxer still answers after Close, with the same states and counts.
  expect("after Close", {{State::kMuxerStreamWriting, 2},
                         {State::kMuxerStreamWriting, 3},
                         {State::kMuxerStreamLeftOut, 0},
                         {State::kMuxerStreamWriting, 1}});
}

TEST(MuxerStatusReport, AStreamWhoseHeaderNeverComesIsLeftOut) {
  ScratchFolder folder;
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kUREG, 64, 48, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kPcm, kRate, kChannels);
  ComPtr<IMuxer> muxer = CreateMuxer(1, (folder / "late.mkv").string(), {videoHead, audioHead});
  ComPtr<IMuxerStream> videoStream = AddStream(muxer.Get(), videoHead);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  // 281 blocks, just under 6 s of sound, while the video stream gets neither a header nor a frame.
  ASSERT_EQ(WritePcm(audio.Get(), 0, BlocksFor(6.0)), S_OK);  // past the header wait
  // Read before Close, so the muxer must have given up on the video while recording. The sound
  // count has to be the full 281, including the blocks that came in during the wait.
  const kelvo::MuxerStatus status = StatusOf(muxer.Get());
  EXPECT_EQ(status.streams[0].state, kelvo::kMuxerStreamLeftOut);
  EXPECT_EQ(status.streams[1].state, kelvo::kMuxerStreamWriting);
  EXPECT_EQ(status.streams[1].packetsWritten, static_cast<uint64_t>(BlocksFor(6.0)));
  muxer->Close();
}

// The file size limit of the process stands in for a full disk: the
// write fails with EFBIG (SIGXFSZ ignored, as a recorder does).
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
  // process. Only the soft limit is changed: an unprivileged process could not raise a lowered
  // hard limit again. `bytes` must not exceed the hard limit.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in the reverse order, so the low limit is never in force with the old handler back.
  // Both settings belong to the whole process, so an object of this class should live only around
  // the writes meant to fail.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(MuxerStatusReport, TheFirstWriteFailureIsKeptAndWhatWasWrittenStaysReadable) {
  ScratchFolder folder;
  const fs::path path = folder / "full.mkv";
  const kelvo::SettingsHead head = AudioHead(kPcm, kRate, kChannels);
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string(), {head});
  ComPtr<IMuxerStream> stream = AddStream(muxer.Get(), head);
  {
    // About 1.5 s of 16-bit stereo at 48 kHz.
    FileSizeLimit limit(300 * 1024);
    ASSERT_EQ(muxer->BeginWrite(), S_OK);
    // The result is ignored because failure is expected. 187 blocks are 765,952 bytes of sound,
    // while the limit of 307,200 bytes has room for at most 75.
    WritePcm(stream.Get(), 0, BlocksFor(4.0));
    const kelvo::MuxerStatus status = StatusOf(muxer.Get());
    EXPECT_EQ(status.writeError, EFBIG);
    EXPECT_NE(ErrorText(status).find("full.mkv"), std::string::npos) << ErrorText(status);
    EXPECT_LT(status.streams[0].packetsWritten, static_cast<uint64_t>(BlocksFor(4.0)));
    muxer->Close();
    // Asked again after Close, which ends the file while the limit still holds; the error must be
    // unchanged.
    EXPECT_EQ(StatusOf(muxer.Get()).writeError, EFBIG) << "the first failure is the one kept";
  }
  // Runs after the block above, once the old limit is back.
  const Probe probe = RunFfprobe(path);
  ASSERT_TRUE(probe.ok);
  // 23 packets is far below the 75 that could fit, which leaves room for container data and for
  // sound that had not reached the file when the write failed.
  EXPECT_GE(probe.PacketsOf(0).size(), static_cast<size_t>(BlocksFor(0.5)));
}

}  // namespace
}  // namespace muxer_test
