// Proves that the folder queries (ordinals 9 and 341) write their folder as
// UTF-16 without trailing separator, honour their own environment override,
// default to the folder of the module that holds the log code, and never
// write past the capacity.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "log_test_support.h"
#include "qv_log.h"

namespace {

using kelvo::common::KString;
using qvlog_test::ScopedEnvironment;

// One row for each query under test. The variable of the other query is carried along so that a
// test can set it to a decoy folder; a query that reads the wrong variable then returns the decoy
// and fails.
struct FolderQuery {
  const char* name;
  const char* variable;
  const char* otherVariable;
  int (*query)(KelvoChar* buffer, int capacity);
};

// gtest finds this overload by argument-dependent lookup, so failure reports show the name instead
// of the raw bytes of the struct.
void PrintTo(const FolderQuery& q, std::ostream* os) { *os << q.name; }

const FolderQuery kQueries[] = {
    {"ConfigFolder", "KELVO_CONFIG_DIR", "KELVO_PLUGIN_BASE_DIR", &QvLog_GetConfigFolder},
    {"PluginBaseFolder", "KELVO_PLUGIN_BASE_DIR", "KELVO_CONFIG_DIR", &QvLog_GetPluginBaseFolder},
};

// Counts text units without the terminator, which is why the buffer in Query is one unit longer.
constexpr int kCapacity = 1024;

// Runs the query into a roomy buffer; the text is empty when it failed.
KString Query(const FolderQuery& q, int* result) {
  KelvoChar buffer[kCapacity + 1];
  *result = q.query(buffer, kCapacity);
  // Reads up to the first terminator, so this relies on the query to terminate the buffer even
  // when it fails.
  return KString(buffer);
}

class QvLogFolderTest : public ::testing::TestWithParam<FolderQuery> {};

TEST_P(QvLogFolderTest, OverrideIsWrittenWithoutTrailingSeparator) {
  struct Case {
    const char* utf8;
    const KelvoChar* expected;
  };
  // Repeated separators are stripped down to the root but not through it: "/srv/kelvo//" loses
  // both slashes, while "///" keeps one and "C:\\" keeps its backslash, because a bare "C:" would
  // no longer name the root of the drive. The last row mixes two-, three- and four-byte UTF-8
  // sequences, the last of which becomes a surrogate pair.
  const Case cases[] = {
      {"/srv/kelvo", KELVO_TEXT("/srv/kelvo")},
      {"/srv/kelvo/", KELVO_TEXT("/srv/kelvo")},
      {"/srv/kelvo//", KELVO_TEXT("/srv/kelvo")},
      {"C:\\Kelvo\\Config\\", KELVO_TEXT("C:\\Kelvo\\Config")},
      {"C:/Kelvo/", KELVO_TEXT("C:/Kelvo")},
      {"\\\\server\\share\\", KELVO_TEXT("\\\\server\\share")},
      {"/", KELVO_TEXT("/")},
      {"///", KELVO_TEXT("/")},
      {"C:\\", KELVO_TEXT("C:\\")},
      {"C:\\\\", KELVO_TEXT("C:\\")},
      {"/tmp/Gr\xC3\xBC\xC3\x9F-\xE2\x82\xAC-\xF0\x9D\x84\x9E", KELVO_TEXT("/tmp/Gr\u00FC\u00DF-\u20AC-\U0001D11E")},
  };
  const FolderQuery& q = GetParam();
  ScopedEnvironment other(q.otherVariable, std::string("/the/other/folder"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    ScopedEnvironment own(q.variable, std::string(c.utf8));
    // Starts at 1 so that the 0 expected below must come from the query.
    int result = 1;
    EXPECT_EQ(Query(q, &result), KString(c.expected));
    EXPECT_EQ(result, 0);
  }
}

TEST_P(QvLogFolderTest, WithoutOverrideTheFolderOfTheModuleIsGiven) {
  const FolderQuery& q = GetParam();
  // An unset and an empty variable must both lead to the default folder.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(value ? "empty override" : "no override");
    ScopedEnvironment own(q.variable, value);
    ScopedEnvironment other(q.otherVariable, std::string("/the/other/folder"));
    int result = 1;
    const KString folder = Query(q, &result);
    ASSERT_EQ(result, 0);
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    EXPECT_NE(folder.back(), '\\');
    // The tests link the log code statically, so its module is this program.
    EXPECT_TRUE(std::filesystem::is_regular_file(qvlog_test::PathOf(folder) / KELVO_TEST_PROGRAM_FILE))
        << qvlog_test::Utf8Of(qvlog_test::PathOf(folder));
  }
}

TEST_P(QvLogFolderTest, CapacityIsNeverExceeded) {
  struct Case {
    int capacity;
    int expectedResult;
    const KelvoChar* expectedText;  // null: the buffer stays untouched
  };
  // The stripped folder "/abcde" has six units. Capacity 6 is an exact fit with the terminator in
  // a seventh unit, and 5 fails with an empty text rather than a cut one. Capacity 0 still leaves
  // room for the terminator, but -1 allows no write.
  const Case cases[] = {
      {6, 0, KELVO_TEXT("/abcde")}, {7, 0, KELVO_TEXT("/abcde")}, {5, -1, KELVO_TEXT("")},
      {1, -1, KELVO_TEXT("")},      {0, -1, KELVO_TEXT("")},      {-1, -1, nullptr},
  };
  const FolderQuery& q = GetParam();
  // With its slash the value has seven units, so success at capacity 6 shows that the separator is
  // removed before the length is checked.
  ScopedEnvironment own(q.variable, std::string("/abcde/"));
  constexpr KelvoChar kUntouched = '#';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    std::vector<KelvoChar> buffer(16, kUntouched);
    EXPECT_EQ(q.query(buffer.data(), c.capacity), c.expectedResult);
    // Capacity excludes the terminator, so capacity 6 allows writes to indexes 0 to 6 and the
    // check starts at 7; for -1 it starts at 0.
    const size_t writable = c.capacity < 0 ? 0 : static_cast<size_t>(c.capacity) + 1;
    for (size_t i = writable; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUntouched) << "at " << i;
    if (c.expectedText) {
      EXPECT_EQ(KString(buffer.data()), KString(c.expectedText));
    } else {
      EXPECT_EQ(buffer[0], kUntouched);
    }
  }
}

TEST_P(QvLogFolderTest, NullBufferFails) {
  const FolderQuery& q = GetParam();
  ScopedEnvironment own(q.variable, std::string("/abc"));
  // Null must be refused whatever the capacity, even though the folder "/abc" would fit into 10
  // units.
  for (int capacity : {-1, 0, 10}) EXPECT_EQ(q.query(nullptr, capacity), -1) << capacity;
}

INSTANTIATE_TEST_SUITE_P(Queries, QvLogFolderTest, ::testing::ValuesIn(kQueries),
                         [](const ::testing::TestParamInfo<FolderQuery>& entry) {
                           // Becomes the suffix of the test name, so it has to be unique and
                           // limited to letters, digits and underscores.
                           return std::string(entry.param.name);
                         });

}  // namespace
