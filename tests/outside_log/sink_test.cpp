// Proves that QvLog_Write appends whole, prefixed lines to the destination
// that KELVO_LOG or the per-user folder names, chosen once at the first
// write, from many threads at once without losing or mixing lines.
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/native_thread.h"
#include "log_sink.h"
#include "log_test_support.h"
#include "qv_log.h"

namespace {

using qvlog_test::ReadFile;
using qvlog_test::ScopedEnvironment;
using qvlog_test::SplitLines;
using qvlog_test::Utf8Of;

// Groups 1 to 7 are the date and time, 8 is the thread id and 9 the message; the functions below
// use these numbers, so a new group would shift them.
const std::regex kLinePattern(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) \[(\d+)\] (.*)$)");

// The message of a line, after checking the prefix; "" when it has none.
std::string MessageOf(const std::string& line) {
  std::smatch match;
  // regex_match has to cover the whole line, so text before the time stamp is refused as well.
  if (!std::regex_match(line, match, kLinePattern)) return "";
  const int month = std::stoi(match[2]);
  const int day = std::stoi(match[3]);
  const int hour = std::stoi(match[4]);
  const int minute = std::stoi(match[5]);
  const int second = std::stoi(match[6]);
  // The pattern checks only the number of digits; this rejects values such as month 13. Second 60
  // is let through for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return "";
  return match[9];
}

// The sink is shared by the whole process and remembers its destination, so it is reset before and
// after each test. Otherwise a test would go on writing to the file of the one before it.
class QvLogSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { qvlog::ResetSinkForTesting(); }
  // Closes the file before the folder goes away.
  void TearDown() override { qvlog::ResetSinkForTesting(); }

  // A member of the fixture, so it is destroyed after TearDown has closed the log file.
  qvlog_test::TemporaryFolder folder_;
};

TEST_F(QvLogSinkTest, ConcurrentWritersEachGetWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 250;
  const std::filesystem::path file = folder_.path() / "concurrent.log";
  ScopedEnvironment log("KELVO_LOG", Utf8Of(file));

  std::vector<uint32_t> threadIds(kThreads);
  // Holds the workers back until all eight are running. This makes their writes overlap, and it
  // keeps all the threads alive at the same time, since the system may reuse the id of a thread
  // that has ended.
  std::latch start(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing t while the worker runs.
    workers.emplace_back([&, t] {
      // Each worker writes its own element and the vector is not resized, so no lock is needed;
      // the main thread reads the ids after the joins.
      threadIds[static_cast<size_t>(t)] = kelvo::common::CurrentThreadId();
      start.arrive_and_wait();
      for (int i = 0; i < kLines; ++i) {
        QvLog_Write(KELVO_TEXT("worker %d line %d %ls|%s"), t, i, KELVO_TEXT("gr\u00FC\u00DF-\U0001D11E"), "end");
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  // Closes the file before it is read back, so that the complete output is there.
  qvlog::ResetSinkForTesting();

  const std::string text = ReadFile(file);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = SplitLines(text);
  // 8 threads with 250 lines each make 2000; a lost line or one split in two changes the count.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));

  const std::regex message(R"(^worker (\d+) line (\d+) (.*)$)");
  const std::string payload = "gr\xC3\xBC\xC3\x9F-\xF0\x9D\x84\x9E|end";
  // Holds the line number expected next from each worker. Lines of different workers may
  // interleave freely, but the numbers of one worker have to rise by one.
  std::vector<int> nextLine(kThreads, 0);
  for (const std::string& line : lines) {
    std::smatch prefix;
    ASSERT_TRUE(std::regex_match(line, prefix, kLinePattern)) << line;
    const std::string body = MessageOf(line);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(body, parts, message)) << line;
    const int t = std::stoi(parts[1]);
    ASSERT_GE(t, 0);
    // Guards the index into the vectors below.
    ASSERT_LT(t, kThreads);
    // Each thread's lines arrive whole and in the order it wrote them.
    EXPECT_EQ(std::stoi(parts[2]), nextLine[static_cast<size_t>(t)]) << line;
    // Continues from the number just read, so a single gap is reported once and not again for each
    // line after it.
    nextLine[static_cast<size_t>(t)] = std::stoi(parts[2]) + 1;
    EXPECT_EQ(parts[3], payload) << line;
    // Ties the thread id in the prefix to the worker named in the message, which would catch a
    // prefix taken from another thread.
    EXPECT_EQ(std::stoul(prefix[8]), threadIds[static_cast<size_t>(t)]) << line;
  }
  // Catches lines missing at the end of a worker's output, which the check of the order cannot
  // see.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nextLine[static_cast<size_t>(t)], kLines) << "worker " << t;
  // The prefix carries the OS thread id: the workers ran side by side, so
  // their ids differ.
  const std::map<uint32_t, int> distinct = [&] {
    // Counts how often each id occurs; eight keys mean that no two workers shared one.
    std::map<uint32_t, int> ids;
    for (uint32_t id : threadIds) ++ids[id];
    return ids;
  }();
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
}

TEST_F(QvLogSinkTest, AppendsToAnExistingFile) {
  const std::filesystem::path file = folder_.path() / "existing.log";
  { std::ofstream(file, std::ios::binary) << "earlier line\n"; }
  ScopedEnvironment log("KELVO_LOG", Utf8Of(file));

  QvLog_Write(KELVO_TEXT("next %d"), 2);
  // Closes the file, so the new line can be read back next to the earlier one.
  qvlog::ResetSinkForTesting();

  const std::vector<std::string> lines = SplitLines(ReadFile(file));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_EQ(MessageOf(lines[1]), "next 2");
}

TEST_F(QvLogSinkTest, DestinationIsChosenAtTheFirstWriteOnly) {
  const std::filesystem::path first = folder_.path() / "first.log";
  const std::filesystem::path second = folder_.path() / "second.log";
  ScopedEnvironment log("KELVO_LOG", Utf8Of(first));
  // Setting the variable alone must not create the file.
  EXPECT_FALSE(std::filesystem::exists(first)) << "opened before the first write";

  QvLog_Write(KELVO_TEXT("one"));
  // The sink has already settled on the first file, so "two" must still go there although the
  // variable now names another.
  qvlog_test::SetEnvironment("KELVO_LOG", Utf8Of(second));
  QvLog_Write(KELVO_TEXT("two"));
  EXPECT_FALSE(std::filesystem::exists(second));

  // Makes the sink forget its choice. The next write reads the variable again and opens the second
  // file.
  qvlog::ResetSinkForTesting();
  QvLog_Write(KELVO_TEXT("three"));
  qvlog::ResetSinkForTesting();

  const std::vector<std::string> firstLines = SplitLines(ReadFile(first));
  ASSERT_EQ(firstLines.size(), 2u);
  EXPECT_EQ(MessageOf(firstLines[0]), "one");
  EXPECT_EQ(MessageOf(firstLines[1]), "two");
  const std::vector<std::string> secondLines = SplitLines(ReadFile(second));
  ASSERT_EQ(secondLines.size(), 1u);
  EXPECT_EQ(MessageOf(secondLines[0]), "three");
}

TEST_F(QvLogSinkTest, DashAndUnopenableFilesWriteToStderr) {
  // The parent folders do not exist, so opening this file fails and the line has to fall back to
  // stderr.
  const std::filesystem::path missing = folder_.path() / "no" / "such" / "folder" / "kelvo.log";
  const std::string destinations[] = {"-", Utf8Of(missing)};
  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    ScopedEnvironment log("KELVO_LOG", destination);
    // Needed in each pass, because the sink would otherwise keep the destination of the previous
    // one.
    qvlog::ResetSinkForTesting();
    ::testing::internal::CaptureStderr();
    QvLog_Write(KELVO_TEXT("to stderr %ls"), KELVO_TEXT("\u00FC"));
    const std::string captured = ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = SplitLines(captured);
    // Exactly one line: a second one, such as a notice about the file that could not be opened,
    // would fail here.
    ASSERT_EQ(lines.size(), 1u) << captured;
    std::string line = lines[0];
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a text-mode stream
    EXPECT_EQ(MessageOf(line), "to stderr \xC3\xBC");
  }
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path())) << "folders are made only for the per-user log";
}

TEST_F(QvLogSinkTest, WithoutKelvoLogThePerUserFolderIsCreatedAndUsed) {
  // The root does not matter here, as only the number of cases is used; they are built again for
  // each real root below.
  const size_t caseCount = qvlog_test::UserLogCases(folder_.path()).size();
  ASSERT_GT(caseCount, 0u);
  int rootIndex = 0;
  for (size_t i = 0; i < caseCount; ++i) {
    // Unset and empty mean the same.
    for (const std::optional<std::string>& kelvoLog : {std::optional<std::string>(), std::optional<std::string>("")}) {
      // A root of its own per run, not yet there: the log must create it.
      const std::filesystem::path root = folder_.path() / std::to_string(rootIndex++);
      // The settings and the expected file contain the root, so the case is taken from a list made
      // for this pass.
      const qvlog_test::UserLogCase c = qvlog_test::UserLogCases(root)[i];
      SCOPED_TRACE(c.label + (kelvoLog ? " with empty KELVO_LOG" : " without KELVO_LOG"));

      ScopedEnvironment log("KELVO_LOG", kelvoLog);
      // Held by pointer so that growth of the vector does not move the guards. They last until the
      // end of the pass, which keeps the settings in force during the write.
      std::vector<std::unique_ptr<ScopedEnvironment>> settings;
      for (const auto& [name, value] : c.settings) settings.push_back(std::make_unique<ScopedEnvironment>(name, value));
      // Comes after the settings are in place and makes the next write choose its destination from
      // them.
      qvlog::ResetSinkForTesting();
      QvLog_Write(KELVO_TEXT("per-user %s"), c.label.c_str());
      qvlog::ResetSinkForTesting();

      const std::vector<std::string> lines = SplitLines(ReadFile(c.expectedFile));
      // A file that was not created reads as an empty text, so it shows up here as zero lines.
      ASSERT_EQ(lines.size(), 1u) << Utf8Of(c.expectedFile);
      EXPECT_EQ(MessageOf(lines[0]), "per-user " + c.label);
    }
  }
}

}  // namespace
