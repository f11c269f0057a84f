// A writer process ended with TerminateProcess in the middle of a real-time
// recording leaves a Matroska or fragmented MP4 file that keeps all but at
// most the last second of every stream it had written. The writer is this
// test program itself, started again to run only the writer case.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kFrames = 180;  // 6 s at 30 fps: more than the writer lives
constexpr int kSampleRate = 48000;
constexpr int kAacPackets = 282;
constexpr int64_t kKillAfter = 3 * 10000000LL;  // media time written by both streams
constexpr auto kWriterDeadline = std::chrono::seconds(60);
// The writer's orders: "<type>|<output path>|<report path>", UTF-8.
constexpr const wchar_t* kWriterVariable = L"KELVO_MUXER_CRASH_WRITER";

// What the writer reports after each packet it has handed to the muxer.
struct Written {
  int32_t stream;
  int64_t end;  // presentation time + duration, 100-ns units
};

std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// Every complete report in the file so far, folded into the end per stream.
void ReadReports(const std::filesystem::path& file, int64_t written[2]) {
  std::FILE* in = _wfopen(file.c_str(), L"rb");
  if (!in) return;
  Written report{};
  while (std::fread(&report, sizeof report, 1, in) == 1) {
    if (report.stream == 0 || report.stream == 1) written[report.stream] = report.end;
  }
  std::fclose(in);
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// This program again, running only the writer case, with its orders.
Handle StartWriter(const std::string& orders) {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return {};
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=MuxerCrashWriter.* --gtest_brief=1";
  SetEnvironmentVariableW(kWriterVariable, Wide(orders).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kWriterVariable, nullptr);
  if (!started) return {};
  CloseHandle(process.hThread);
  return Handle(process.hProcess);
}

bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

struct CrashCase {
  const char* name;
  int32_t type;
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class MuxerCrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(MuxerCrashTest, KilledWriterKeepsAllButTheLastSecond) {
  ScratchFolder folder;
  const std::filesystem::path path = folder / "killed.out";
  const std::filesystem::path reports = folder / "written.bin";
  const Handle writer = StartWriter(std::to_string(GetParam().type) + "|" + Utf8Path(path) + "|" + Utf8Path(reports));
  ASSERT_TRUE(writer) << "the writer does not start";
  int64_t written[2] = {0, 0};
  const auto deadline = std::chrono::steady_clock::now() + kWriterDeadline;
  while (std::min(written[0], written[1]) < kKillAfter) {
    ASSERT_FALSE(Ended(writer.get())) << "the writer ended early";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer makes no progress";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReadReports(reports, written);
  }
  ASSERT_TRUE(TerminateProcess(writer.get(), 9));
  ASSERT_EQ(WaitForSingleObject(writer.get(), INFINITE), WAIT_OBJECT_0);
  // Whatever the writer reported before it died also counts.
  ReadReports(reports, written);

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

// The writer: both streams in time order, at the pace of the clock, until
// the test ends it. Runs only when the crash test starts it.
TEST(MuxerCrashWriter, WritesUntilEnded) {
  wchar_t orders[4096];
  const DWORD length = GetEnvironmentVariableW(kWriterVariable, orders, 4096);
  if (length == 0 || length >= 4096) GTEST_SKIP() << "runs only as the process of the crash test";
  const std::vector<std::string> parts = Split(Narrow(orders), '|');
  ASSERT_EQ(parts.size(), 3u);
  const int32_t type = std::atoi(parts[0].c_str());
  const H264Stream video = EncodeH264(320, 240, kFrames, 30, false);
  const AacStream aac = EncodeAac(kSampleRate, 2, kAacPackets);
  std::FILE* report = _wfopen(Wide(parts[2]).c_str(), L"wb");
  ASSERT_NE(report, nullptr);

  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, video.width, video.height, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, aac.channels);
  ComPtr<IMuxer> muxer = CreateMuxer(type, parts[1], {videoHead, audioHead});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(video.sps, video.pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> streams[2] = {AddStream(muxer.Get(), videoHead, videoHeader.get()),
                                     AddStream(muxer.Get(), audioHead, audioHeader.get())};
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  const auto start = std::chrono::steady_clock::now();
  size_t next[2] = {0, 0};
  const auto timeOf = [&](int stream, size_t n) {
    return stream == 0 ? TimeOf(static_cast<int64_t>(n), 30)
                       : TimeOf(static_cast<int64_t>(n) * aac.frameSamples, kSampleRate);
  };
  while (next[0] < video.packets.size() && next[1] < aac.packets.size()) {
    const int stream = timeOf(0, next[0]) <= timeOf(1, next[1]) ? 0 : 1;
    const size_t n = next[stream]++;
    const int64_t time = timeOf(stream, n);
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(time * 100));
    kelvo::SampleRecord sample = Sample(stream == 0 ? video.packets[n] : aac.packets[n], time);
    ASSERT_EQ(streams[stream]->WriteSample(&sample, stream == 0 ? 0 : aac.frameSamples), S_OK);
    const Written written{stream, timeOf(stream, n + 1)};
    ASSERT_EQ(std::fwrite(&written, sizeof written, 1, report), 1u);
    ASSERT_EQ(std::fflush(report), 0);
  }
  ADD_FAILURE() << "ran out of media before being ended";
}

}  // namespace
}  // namespace muxer_test
