// A writer process killed with SIGKILL in the middle of a real-time
// recording leaves a Matroska or fragmented MP4 file that keeps all but at
// most the last second of every stream it had written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kFrames = 180;  // 6 s at 30 fps: more than the child lives
constexpr int kSampleRate = 48000;
constexpr int kAacPackets = 282;
constexpr int64_t kKillAfter = 3 * 10000000LL;  // media time written by both streams

// What the child reports after each packet it has handed to the muxer.
struct Written {
  int32_t stream;
  int64_t end;  // presentation time + duration, 100-ns units
};

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void SleepUntilNs(int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The child: writes both streams in time order, at the pace of the clock.
[[noreturn]] void RecordUntilKilled(int32_t type, const std::string& path, const H264Stream& video,
                                    const AacStream& aac, int reportFd) {
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, video.width, video.height, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, aac.channels);
  ComPtr<IMuxer> muxer = CreateMuxer(type, path, {videoHead, audioHead});
  if (!muxer) _exit(2);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(video.sps, video.pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> streams[2] = {AddStream(muxer.Get(), videoHead, videoHeader.get()),
                                     AddStream(muxer.Get(), audioHead, audioHeader.get())};
  if (muxer->BeginWrite() != S_OK) _exit(3);
  const int64_t start = NowNs();
  size_t next[2] = {0, 0};
  const auto timeOf = [&](int stream, size_t n) {
    return stream == 0 ? TimeOf(static_cast<int64_t>(n), 30)
                       : TimeOf(static_cast<int64_t>(n) * aac.frameSamples, kSampleRate);
  };
  while (next[0] < video.packets.size() && next[1] < aac.packets.size()) {
    const int stream = timeOf(0, next[0]) <= timeOf(1, next[1]) ? 0 : 1;
    const size_t n = next[stream]++;
    const int64_t time = timeOf(stream, n);
    SleepUntilNs(start + time * 100);
    kelvo::SampleRecord sample = Sample(stream == 0 ? video.packets[n] : aac.packets[n], time);
    if (streams[stream]->WriteSample(&sample, stream == 0 ? 0 : aac.frameSamples) != S_OK) _exit(4);
    const Written report{stream, timeOf(stream, n + 1)};
    if (write(reportFd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) _exit(5);
  }
  _exit(6);  // ran out of media before being killed
}

struct CrashCase {
  const char* name;
  int32_t type;
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class MuxerCrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(MuxerCrashTest, KilledWriterKeepsAllButTheLastSecond) {
  const H264Stream video = EncodeH264(320, 240, kFrames, 30, false);
  const AacStream aac = EncodeAac(kSampleRate, 2, kAacPackets);
  ScratchFolder folder;
  const std::string path = (folder / "killed.out").string();
  BrokerCreateInstance();  // the library is loaded before the fork
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reports[0]);
    RecordUntilKilled(GetParam().type, path, video, aac, reports[1]);
  }
  close(reports[1]);
  int64_t written[2] = {0, 0};
  Written report{};
  while (std::min(written[0], written[1]) < kKillAfter) {
    ASSERT_EQ(read(reports[0], &report, sizeof report), static_cast<ssize_t>(sizeof report)) << "the child ended early";
    written[report.stream] = report.end;
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Whatever the child reported before it died also counts.
  while (read(reports[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report))
    written[report.stream] = report.end;
  close(reports[0]);

  const Probe probe = RunFfprobe(path);
  ASSERT_EQ(probe.streams.size(), 2u) << "the cut file still has its header";
  for (int stream = 0; stream < 2; ++stream) {
    double kept = 0.0;
    for (const Fields& packet : probe.PacketsOf(stream)) {
      kept = std::max(kept, probe.Number(packet, "pts_time") + std::max(0.0, probe.Number(packet, "duration_time")));
    }
    EXPECT_GE(kept, static_cast<double>(written[stream]) / 1e7 - 1.0) << "stream " << stream;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, MuxerCrashTest,
                         testing::Values(CrashCase{"Matroska", 1}, CrashCase{"FragmentedMp4", 2}),
                         [](const testing::TestParamInfo<CrashCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
