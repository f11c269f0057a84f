// Proves that the built Qv_Log library offers its three entry points the way
// the engine imports them (by ordinal on Windows, by name elsewhere) and
// that they work from the library: folders default to the library's folder
// and lines reach the file that KELVO_LOG names.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/dynamic_library.h"
#include "common/text.h"
#include "log_test_support.h"
#include "qv_log.h"

namespace {

using kelvo::common::KString;
using qvlog_test::ScopedEnvironment;

using WriteFunction = void (*)(const KelvoChar* format, ...);
using FolderFunction = int (*)(KelvoChar* buffer, int capacity);

// Holds both ways of finding an entry, since the platform decides which one the library offers.
struct Entry {
  uint16_t ordinal;
  const char* name;
  // Serves to tell the two copies apart: an address equal to this one would mean that the lookup
  // found the program's own function.
  const void* linkedCopy;  // the same function, linked into this program
};
const Entry kWrite{2, "QvLog_Write", reinterpret_cast<const void*>(&QvLog_Write)};
const Entry kConfigFolder{9, "QvLog_GetConfigFolder", reinterpret_cast<const void*>(&QvLog_GetConfigFolder)};
const Entry kPluginBaseFolder{341, "QvLog_GetPluginBaseFolder",
                              reinterpret_cast<const void*>(&QvLog_GetPluginBaseFolder)};

class QvLogLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = kelvo::common::LoadLibraryByName(KELVO_TEXT("Qv_Log.dll"));
    ASSERT_NE(library_, nullptr) << "the library is built beside the test program";
  }
  void TearDown() override { Unload(); }

  // Also called in the middle of a test to make the library close its log file. Clearing the
  // handle keeps TearDown from passing on a handle that is already unloaded.
  void Unload() {
    kelvo::common::UnloadLibrary(library_);
    library_ = nullptr;
  }

  // Tries the ordinal and falls back to the name; the result is null when neither is found, so
  // callers assert on it before the call. Function must match the real signature, because the cast
  // checks nothing.
  template <typename Function>
  Function Find(const Entry& entry) {
    void* address = kelvo::common::FindOrdinal(library_, entry.ordinal);
    if (!address) address = kelvo::common::FindExport(library_, entry.name);
    return reinterpret_cast<Function>(address);
  }

  kelvo::common::LibraryHandle library_ = nullptr;
};

TEST_F(QvLogLibraryTest, EachEntryIsFoundByOrdinalOrByNameButNotBoth) {
  for (const Entry& entry : {kWrite, kConfigFolder, kPluginBaseFolder}) {
    SCOPED_TRACE(entry.name);
    void* byOrdinal = kelvo::common::FindOrdinal(library_, entry.ordinal);
    void* byName = kelvo::common::FindExport(library_, entry.name);
    // Comparing the two null tests with != works as an exclusive or: it fails when both lookups
    // succeed and also when neither does.
    EXPECT_TRUE((byOrdinal != nullptr) != (byName != nullptr)) << byOrdinal << " " << byName;
    // The library's own code, not this program's linked copy.
    EXPECT_NE(byOrdinal ? byOrdinal : byName, entry.linkedCopy);
  }
}

TEST_F(QvLogLibraryTest, FoldersDefaultToTheLibraryFolder) {
  // Both overrides are removed, as a value inherited from the developer's shell would hide the
  // default folder.
  ScopedEnvironment config("KELVO_CONFIG_DIR", std::nullopt);
  ScopedEnvironment plugins("KELVO_PLUGIN_BASE_DIR", std::nullopt);
  KString folders[2];
  int index = 0;
  for (const Entry& entry : {kConfigFolder, kPluginBaseFolder}) {
    SCOPED_TRACE(entry.name);
    const auto query = Find<FolderFunction>(entry);
    ASSERT_NE(query, nullptr);
    KelvoChar buffer[1025];
    ASSERT_EQ(query(buffer, 1024), 0);
    // Copies the text out, because the buffer ends with this pass of the loop.
    folders[index++] = buffer;
    EXPECT_TRUE(std::filesystem::is_regular_file(qvlog_test::PathOf(buffer) / KELVO_TEST_LIBRARY_FILE))
        << qvlog_test::Utf8Of(qvlog_test::PathOf(buffer));
  }
  // Without overrides both queries must agree on one folder.
  EXPECT_EQ(folders[0], folders[1]);
}

TEST_F(QvLogLibraryTest, WriteReachesTheFileThatKelvoLogNames) {
  // Destroyed at the end of the test body, before TearDown runs. The library therefore has to be
  // unloaded within the body, or the file could still be open when its folder is deleted.
  qvlog_test::TemporaryFolder folder;
  const std::filesystem::path file = folder.path() / "library.log";
  // Set after SetUp has loaded the library, which works because the destination is chosen at the
  // first write and not at load time.
  ScopedEnvironment log("KELVO_LOG", qvlog_test::Utf8Of(file));
  const auto write = Find<WriteFunction>(kWrite);
  ASSERT_NE(write, nullptr);

  write(KELVO_TEXT("from the library %d %lld %ls"), 42, 1LL << 40, KELVO_TEXT("\u20AC"));
  Unload();  // lets the file go

  const std::vector<std::string> lines = qvlog_test::SplitLines(qvlog_test::ReadFile(file));
  ASSERT_EQ(lines.size(), 1u);
  // Time and thread id vary from run to run, so the comparison starts at the bracket that closes
  // the thread id.
  const std::string tail = "] from the library 42 1099511627776 \xE2\x82\xAC";
  ASSERT_GE(lines[0].size(), tail.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  // Index 4 follows the four digits of the year, a cheap sign that the line begins with a date.
  EXPECT_EQ(lines[0][4], '-') << lines[0];
}

}  // namespace
