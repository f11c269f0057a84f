// The crash test's writer on Windows: this test program started again to
// run only the writer case, reporting into a file, ended by
// TerminateProcess.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "muxer_crash_writer.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {

namespace {

// Progress polls a file and cannot block on a stuck writer, so this limit ends the wait.
constexpr auto kWriterDeadline = std::chrono::seconds(60);
// The writer's orders: "<type>|<output path>|<report path>", UTF-8.
constexpr const wchar_t* kWriterVariable = L"KELVO_MUXER_CRASH_WRITER";

// The first call measures and the second fills the string. Empty text gives length 0 and so an
// empty string.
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

// Starts with one empty part, so n separators give n + 1 parts: "2|a|b" gives three. The bar suits
// the orders because Windows does not allow it in file names.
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
  // The file is absent until the writer opens it; written then stays as it was.
  std::FILE* in = _wfopen(file.c_str(), L"rb");
  if (!in) return;
  // A record that is only partly on disk makes fread return 0 and is left for the next call, which
  // reads again from the beginning.
  Written report{};
  while (std::fread(&report, sizeof report, 1, in) == 1) Fold(report, written);
  std::fclose(in);
}

}  // namespace

// Owns the writer's process handle, which the destructor closes. The deadline counts from the
// start of the process.
struct CrashWriter::Process {
  HANDLE handle = nullptr;
  std::filesystem::path reports;
  std::chrono::steady_clock::time_point deadline;
};

// This program again, running only the writer case, with its orders.
CrashWriter::CrashWriter(int32_t type, const std::filesystem::path& path, const std::filesystem::path& scratch) {
  const std::filesystem::path reports = scratch / "written.bin";
  const std::string orders = std::to_string(type) + "|" + Utf8Path(path) + "|" + Utf8Path(reports);
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return;
  // The quotes keep a program path with spaces in one piece, and the filter limits the new process
  // to the writer case.
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=MuxerCrashWriter.* --gtest_brief=1";
  // The child copies the environment when it is created, so the variable must be set before
  // CreateProcessW and can be removed right after, whether or not the start worked.
  SetEnvironmentVariableW(kWriterVariable, Wide(orders).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kWriterVariable, nullptr);
  if (!started) return;
  // The main thread's handle is not needed; the process handle is enough to wait and terminate.
  CloseHandle(process.hThread);
  process_ =
      std::make_unique<Process>(Process{process.hProcess, reports, std::chrono::steady_clock::now() + kWriterDeadline});
}

CrashWriter::~CrashWriter() {
  if (!process_) return;
  // A wait of zero only asks whether the process has ended. After Kill it has, and just the handle
  // is left to close.
  if (WaitForSingleObject(process_->handle, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_->handle, 9);
    WaitForSingleObject(process_->handle, INFINITE);
  }
  CloseHandle(process_->handle);
}

bool CrashWriter::started() const { return process_ != nullptr; }

// Returns true even when nothing new was reported, so the caller loops, with 20 ms between looks,
// until enough is written, the writer ends or the deadline passes.
bool CrashWriter::Progress(int64_t written[2]) {
  if (WaitForSingleObject(process_->handle, 0) == WAIT_OBJECT_0) return false;
  if (std::chrono::steady_clock::now() >= process_->deadline) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ReadReports(process_->reports, written);
  return true;
}

bool CrashWriter::Kill(int64_t written[2]) {
  if (!TerminateProcess(process_->handle, 9)) return false;
  // TerminateProcess returns before the process is gone; only after this wait is the report file
  // final.
  if (WaitForSingleObject(process_->handle, INFINITE) != WAIT_OBJECT_0) return false;
  // Whatever the writer reported before it died also counts.
  ReadReports(process_->reports, written);
  return true;
}

namespace {

// The writer: runs only when the crash test starts it.
TEST(MuxerCrashWriter, WritesUntilEnded) {
  wchar_t orders[4096];
  const DWORD length = GetEnvironmentVariableW(kWriterVariable, orders, 4096);
  // A length of 0 means the variable is not set, as in a normal run of the tests. A value that
  // does not fit gives the size it needs, which is at least 4096.
  if (length == 0 || length >= 4096) GTEST_SKIP() << "runs only as the process of the crash test";
  const std::vector<std::string> parts = Split(Narrow(orders), '|');
  ASSERT_EQ(parts.size(), 3u);
  const int32_t type = std::atoi(parts[0].c_str());
  const H264Stream video = EncodeH264(320, 240, kCrashFrames, 30, false);
  const AacStream aac = EncodeAac(kCrashSampleRate, 2, kCrashAacPackets);
  std::FILE* report = _wfopen(Wide(parts[2]).c_str(), L"wb");
  ASSERT_NE(report, nullptr);
  // Each report is flushed at once, because TerminateProcess would discard whatever is still in
  // the stdio buffer.
  const int step = WriteUntilEnded(type, parts[1], video, aac, [report](const Written& written) {
    return std::fwrite(&written, sizeof written, 1, report) == 1 && std::fflush(report) == 0;
  });
  // Reached only when WriteUntilEnded returns, which is always a failure; the number is the step
  // at which it stopped.
  ADD_FAILURE() << "the writer stopped at step " << step << " before being ended";
}

}  // namespace
}  // namespace muxer_test
