// The output path's own rules, on each platform: only an absent path or a
// regular file may become a recording, and the lock on the file being
// written refuses a second recording both before and after the file is
// renamed to its output name, and is gone with its holder.
#include "output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace broker::mux {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / (std::string("kelvo-output-file-") + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(OutputFileTest, OnlyAnAbsentPathOrARegularFileMayBeRecordedTo) {
  std::ofstream(Path("earlier.mkv")) << "x";
  fs::create_directory(Path("folder.mkv"));
  EXPECT_FALSE(ForeignFileProblem(Path("absent.mkv")));
  EXPECT_FALSE(ForeignFileProblem(Path("earlier.mkv")));
  const OutputProblem folder = ForeignFileProblem(Path("folder.mkv"));
  EXPECT_EQ(folder.code, EISDIR);
  EXPECT_NE(folder.text.find("is a directory"), std::string::npos) << folder.text;
}

TEST_F(OutputFileTest, TheLockRefusesASecondRecordingUntilItsHolderLetsGo) {
  const std::string output = Path("take.mkv");
  const std::string temporary = output + ".part";
  OutputProblem problem;
  std::unique_ptr<OutputLock> first = OutputLock::Take(temporary, output, &problem);
  ASSERT_TRUE(first) << problem.text;
  EXPECT_TRUE(fs::exists(temporary));

  OutputProblem refused;
  EXPECT_FALSE(OutputLock::Take(temporary, output, &refused)) << "while under the temporary name";
  EXPECT_EQ(refused.code, EBUSY);
  EXPECT_NE(refused.text.find("another recording"), std::string::npos) << refused.text;
  EXPECT_TRUE(fs::exists(temporary)) << "the refusal leaves the first recording's file";

  fs::rename(temporary, output);  // published, still written and locked
  refused = {};
  EXPECT_FALSE(OutputLock::Take(temporary, output, &refused)) << "after publication";
  EXPECT_EQ(refused.code, EBUSY);
  EXPECT_FALSE(fs::exists(temporary)) << "the refused recording removes the temporary file it made";

  first.reset();
  std::unique_ptr<OutputLock> later = OutputLock::Take(temporary, output, &problem);
  EXPECT_TRUE(later) << problem.text;
}

}  // namespace
}  // namespace broker::mux
