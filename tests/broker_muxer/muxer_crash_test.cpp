// A writer process killed without warning in the middle of a real-time
// recording leaves a Matroska or fragmented MP4 file that keeps all but at
// most the last second of every stream it had written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "muxer_crash_writer.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {

// Writes both streams at the speed of real time until the process is killed. Every return is a
// failure, numbered by step: 2 no muxer, 3 BeginWrite, 4 WriteSample, 5 the report, 6 packets used
// up. The caller must supply packets that last longer than the time to the kill.
int WriteUntilEnded(int32_t type, const std::string& path, const H264Stream& video, const AacStream& aac,
                    const std::function<bool(const Written&)>& report) {
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, video.width, video.height, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kCrashSampleRate, aac.channels);
  ComPtr<IMuxer> muxer = CreateMuxer(type, path, {videoHead, audioHead});
  if (!muxer) return 2;
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(video.sps, video.pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> streams[2] = {AddStream(muxer.Get(), videoHead, videoHeader.get()),
                                     AddStream(muxer.Get(), audioHead, audioHeader.get())};
  if (muxer->BeginWrite() != S_OK) return 3;
  const auto start = std::chrono::steady_clock::now();
  size_t next[2] = {0, 0};
  const auto timeOf = [&](int stream, size_t n) {
    return stream == 0 ? TimeOf(static_cast<int64_t>(n), 30)
                       : TimeOf(static_cast<int64_t>(n) * aac.frameSamples, kCrashSampleRate);
  };
  // Stops when either stream runs out, so both are still being written at every moment a kill can
  // come.
  while (next[0] < video.packets.size() && next[1] < aac.packets.size()) {
    const int stream = timeOf(0, next[0]) <= timeOf(1, next[1]) ? 0 : 1;
    const size_t n = next[stream]++;
    const int64_t time = timeOf(stream, n);
    // Times are in units of 100 ns, hence the factor 100: frame 30 is due 1 s after start. Waiting
    // for a point counted from start keeps small delays from adding up.
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(time * 100));
    kelvo::SampleRecord sample = Sample(stream == 0 ? video.packets[n] : aac.packets[n], time);
    if (streams[stream]->WriteSample(&sample, stream == 0 ? 0 : aac.frameSamples) != S_OK) return 4;
    // Reported after the write has succeeded, so a report cannot claim a packet that was not
    // handed over. The time is the packet's end, which is the start of packet n + 1.
    if (!report(Written{stream, timeOf(stream, n + 1)})) return 5;
  }
  return 6;
}

namespace {

constexpr int64_t kKillAfter = 3 * 10000000LL;  // media time written by both streams

struct CrashCase {
  const char* name;
  int32_t type;
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class MuxerCrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(MuxerCrashTest, KilledWriterKeepsAllButTheLastSecond) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "killed.out";
  CrashWriter writer(GetParam().type, path, folder.path());
  ASSERT_TRUE(writer.started()) << "the writer does not start";
  int64_t written[2] = {0, 0};
  // The stream that is further behind decides, so both have at least 3 s written before the kill.
  while (std::min(written[0], written[1]) < kKillAfter) {
    ASSERT_TRUE(writer.Progress(written)) << "the writer ended early or makes no progress";
  }
  // Kill also adds the reports that were still waiting, so written holds the final ends the file
  // is measured against.
  ASSERT_TRUE(writer.Kill(written));

  const Probe probe = RunFfprobe(path);
  ASSERT_EQ(probe.streams.size(), 2u) << "the cut file still has its header";
  for (int stream = 0; stream < 2; ++stream) {
    double kept = 0.0;
    for (const Fields& packet : probe.PacketsOf(stream)) {
      // A negative duration counts as zero, so such a packet reaches only to its own start.
      kept = std::max(kept, probe.Number(packet, "pts_time") + std::max(0.0, probe.Number(packet, "duration_time")));
    }
    // Converts 100 ns units to seconds and allows one second of loss: with 31000000 written, at
    // least 2.1 s must be kept.
    EXPECT_GE(kept, static_cast<double>(written[stream]) / 1e7 - 1.0) << "stream " << stream;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, MuxerCrashTest,
                         testing::Values(CrashCase{"Matroska", 1}, CrashCase{"FragmentedMp4", 2}),
                         [](const testing::TestParamInfo<CrashCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
