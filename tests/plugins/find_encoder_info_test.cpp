// FindEncoderInfo finds records through the real component library, a real
// configuration file and real plug-in libraries: later libraries win, the
// first record of a table wins, a null table ends the lookup, libraries
// without GetEncoders are unloaded again, and every library tried is logged.
#include "plugins/find_encoder_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "kelvo/identifiers.h"
#include "loaded_library.h"
#include "plugin_fixture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

using plugins::FindEncoderInfo;

// Runs whole lookups against the configuration and plug-in libraries that PluginFixture sets up,
// and judges them by the returned record, the captured log lines and the libraries still loaded
// afterwards. The helpers pick log lines by prefix and keep their order, so the order of the
// attempts can be compared with the listing. A LogCapture has to exist before the lookup whose
// lines it checks. Libraries with GetEncoders stay loaded from one lookup to the next, so their
// call counts are compared as differences.
const std::string kOpenPrefix = "[Qv_EncMgr]FindEncoderInfo dlopen:";
// Neither prefix matches the other's lines: after "dlopen" one goes on with a colon and the other
// with " result:".
const std::string kResultPrefix = "[Qv_EncMgr]FindEncoderInfo dlopen result:";

// The library paths of the "dlopen:" lines, in order.
std::vector<std::string> OpenedPaths(const LogCapture& log) {
  std::vector<std::string> paths;
  for (const std::string& message : log.Messages()) {
    // rfind with position 0 can match only at the very start, which makes it a prefix test that
    // does not search the rest of the message.
    if (message.rfind(kOpenPrefix, 0) == 0) paths.push_back(message.substr(kOpenPrefix.size()));
  }
  return paths;
}

std::vector<std::string> ResultLines(const LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& message : log.Messages()) {
    if (message.rfind(kResultPrefix, 0) == 0) lines.push_back(message);
  }
  return lines;
}

// How the lookup logs the handle of a library that is loaded now.
std::string ResultLineFor(std::string_view file) {
  // Works only while the library is still loaded, because the lookup's handle is recovered by
  // opening the same library again. The unload below gives this extra open back, so the library
  // stays as the lookup left it.
  common::LibraryHandle library = OpenIfLoaded(DoubleLibraryFile(file));
  char text[16];
  // The cast keeps the low 32 bits, so a handle of 0x00007f12345678a0 is written as 0x345678a0.
  // With its terminating null the text takes 11 of the 16 characters.
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(library)));
  common::UnloadLibrary(library);
  return kResultPrefix + text;
}

std::vector<std::string> PathsOf(const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(DoubleLibraryPath(file));
  return paths;
}

struct WinnerCase {
  const char* label;
  std::vector<PluginListing> plugins;
  uint32_t key;
  const char* winner;  // library name in the record, or null for no record
  // Counts from 1 within the library's table; not looked at when winner is null.
  int recordNumber;
};

class FindEncoderInfoWinner : public testing::TestWithParam<WinnerCase> {};

TEST_P(FindEncoderInfoWinner, ReturnsTheRecordOfTheLastLibraryThatOffersTheKey) {
  const WinnerCase& c = GetParam();
  // Has to stay alive during the lookup, which reads the configuration that the fixture wrote.
  PluginFixture fixture(c.plugins);
  const EncoderInfo* info = FindEncoderInfo(c.key);
  if (!c.winner) {
    EXPECT_EQ(info, nullptr);
    return;
  }
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->fourcc, c.key);
  EXPECT_EQ(DoubleNameOf(*info), c.winner);
  // The key alone cannot tell two records of one table apart, so the number shows that the first
  // of two with the same key was taken.
  EXPECT_EQ(DoubleRecordNumberOf(*info), c.recordNumber);
}

// The first two cases list the same two libraries in opposite order, so only the position can
// decide the winner. In the next ones the last library gives no match, for lack of the key, of the
// file or of GetEncoders, and the earlier match has to survive.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindEncoderInfoWinner,
    testing::Values(WinnerCase{"later_of_two_wins",
                               {{kNoHeaderDouble, {"C264"}}, {kHeaderPairDouble, {"C264"}}},
                               fourcc::kSoftwareH264,
                               "KelvoEncHeaderPair",
                               1},
                    WinnerCase{"later_of_two_wins_swapped",
                               {{kHeaderPairDouble, {"C264"}}, {kNoHeaderDouble, {"C264"}}},
                               fourcc::kSoftwareH264,
                               "KelvoEncNoHeader",
                               1},
                    WinnerCase{"later_library_without_the_key_keeps_the_earlier_match",
                               {{kSingleHeaderDouble, {"C264"}}, {kPcmDouble, {"C264"}}},
                               fourcc::kSoftwareH264,
                               "KelvoEncSingleHeader",
                               1},
                    WinnerCase{"first_record_of_a_table_wins",
                               {{kDuplicateKeyDouble, {"E264"}}},
                               fourcc::kE264,
                               "KelvoEncDuplicateKey",
                               1},
                    WinnerCase{"a_missing_library_is_skipped",
                               {{kHalfPairDouble, {"N264"}}, {kMissingDouble, {"N264"}}},
                               fourcc::kNvidiaH264,
                               "KelvoEncHalfPair",
                               1},
                    WinnerCase{"a_library_without_GetEncoders_is_skipped",
                               {{kSingleHeaderDouble, {"I264"}}, {kNoGetEncodersDouble, {"I264"}}},
                               fourcc::kIntelH264,
                               "KelvoEncSingleHeader",
                               1},
                    WinnerCase{"listed_under_the_key_but_not_offering_it",
                               {{kHeaderPairDouble, {"NONE"}}, {kPcmDouble, {"NONE"}}},
                               kKeyNobodyOffers,
                               nullptr,
                               0},
                    WinnerCase{"nobody_lists_the_key", {{kHeaderPairDouble, {"C264"}}}, fourcc::kE264, nullptr, 0}),
    [](const testing::TestParamInfo<WinnerCase>& param) { return std::string(param.param.label); });

TEST(FindEncoderInfo, TriesAndLogsEveryListedLibraryInOrderWhenNoneOffersTheKey) {
  const std::vector<std::string> files = {kHeaderPairDouble, kMissingDouble, kNoHeaderDouble};
  // All three are listed under the key that is looked up; a library listed only under other keys
  // would not be tried at all.
  PluginFixture fixture({{files[0], {"NONE"}}, {files[1], {"NONE"}}, {files[2], {"NONE"}}});
  LogCapture log;
  EXPECT_EQ(FindEncoderInfo(kKeyNobodyOffers), nullptr);
  EXPECT_EQ(OpenedPaths(log), PathsOf(files));
  // Each result line follows its library's dlopen line: the handle's low
  // 32 bits as eight hexadecimal digits, 0 for the library that is missing.
  const std::vector<std::string> results = ResultLines(log);
  // Stops the test on a wrong number of lines, since the checks below index the vector.
  ASSERT_EQ(results.size(), 3u);
  // Possible after the lookup because a library with GetEncoders stays loaded even when it lacks
  // the key, so its handle can still be compared.
  EXPECT_EQ(results[0], ResultLineFor(files[0]));
  EXPECT_EQ(results[1], kResultPrefix + "0x00000000");
  EXPECT_EQ(results[2], ResultLineFor(files[2]));
  for (const std::string& line : results) EXPECT_TRUE(std::regex_search(line, std::regex("0x[0-9a-f]{8}$"))) << line;
}

TEST(FindEncoderInfo, ANullTableEndsTheLookupEvenAfterAMatch) {
  PluginFixture fixture({{kHeaderPairDouble, {"C264"}}, {kNullTableDouble, {"C264"}}, {kNoHeaderDouble, {"C264"}}});
  LogCapture log;
  // The libraries before and after the null table both offer the key, so null shows that the
  // earlier match was dropped and the later library was not reached.
  EXPECT_EQ(FindEncoderInfo(fourcc::kSoftwareH264), nullptr);
  EXPECT_EQ(OpenedPaths(log), PathsOf({kHeaderPairDouble, kNullTableDouble}));
  // The null-table library stays loaded, like every library with GetEncoders.
  EXPECT_TRUE(IsDoubleLoaded(kNullTableDouble));
}

TEST(FindEncoderInfo, UnloadsALibraryWithoutGetEncodersAndKeepsOneThatLacksTheKey) {
  PluginFixture fixture({{kNoGetEncodersDouble, {"NONE"}}, {kPcmDouble, {"NONE"}}});
  LogCapture log;
  ASSERT_EQ(FindEncoderInfo(kKeyNobodyOffers), nullptr);
  ASSERT_EQ(OpenedPaths(log), PathsOf({kNoGetEncodersDouble, kPcmDouble}));
  const std::vector<std::string> results = ResultLines(log);
  ASSERT_EQ(results.size(), 2u);
  // A handle that is not zero rules out the simpler reason for the library being absent below,
  // namely that it could not be opened.
  EXPECT_NE(results[0], kResultPrefix + "0x00000000") << "the library without GetEncoders did load";
  EXPECT_FALSE(IsDoubleLoaded(kNoGetEncodersDouble));
  ASSERT_TRUE(IsDoubleLoaded(kPcmDouble));

  // A second lookup finds the same library state: it was never unloaded.
  const int callsBefore = ReadDoubleStats(kPcmDouble)->getEncodersCalls;
  ASSERT_EQ(FindEncoderInfo(kKeyNobodyOffers), nullptr);
  // A library that had been unloaded and loaded again would count from 0 and give 1, while
  // callsBefore is already at least 1.
  EXPECT_EQ(ReadDoubleStats(kPcmDouble)->getEncodersCalls, callsBefore + 1);
  EXPECT_FALSE(IsDoubleLoaded(kNoGetEncodersDouble));
}

TEST(FindEncoderInfo, ReadsTheConfigurationAgainOnEveryCall) {
  PluginFixture fixture({{kHeaderPairDouble, {"C264"}}});
  const EncoderInfo* first = FindEncoderInfo(fourcc::kSoftwareH264);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DoubleNameOf(*first), "KelvoEncHeaderPair");

  // The first library is still loaded but no longer listed. The new result shows that the listing
  // decides, and not what an earlier lookup has loaded.
  fixture.WriteConfig({{kSingleHeaderDouble, {"C264"}}});
  const EncoderInfo* second = FindEncoderInfo(fourcc::kSoftwareH264);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(DoubleNameOf(*second), "KelvoEncSingleHeader");

  fixture.RemoveConfig();
  // Without a configuration the lookup fails and does not fall back on the record it found before.
  EXPECT_EQ(FindEncoderInfo(fourcc::kSoftwareH264), nullptr);
}

struct NoLibraryCase {
  const char* label;
  const char* configText;  // null: no configuration file
  const char* expectedLogText;
};

class FindEncoderInfoWithoutLibraries : public testing::TestWithParam<NoLibraryCase> {};

TEST_P(FindEncoderInfoWithoutLibraries, ReturnsNullWithoutTryingAnyLibrary) {
  const NoLibraryCase& c = GetParam();
  // Made without listings, so there is no configuration file unless the case writes its own text.
  PluginFixture fixture;
  if (c.configText) fixture.WriteConfigText(c.configText);
  LogCapture log;
  EXPECT_EQ(FindEncoderInfo(fourcc::kSoftwareH264), nullptr);
  EXPECT_TRUE(OpenedPaths(log).empty());
  // All three cases return null, so the log line is what tells their reasons apart.
  EXPECT_EQ(log.Count(c.expectedLogText), 1);
}

// The malformed text never closes its elements. The path in the last case leads back into the
// plug-in folder to a library that other tests load, so it is refused for its form and not because
// the file is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindEncoderInfoWithoutLibraries,
    testing::Values(NoLibraryCase{"missing_configuration", nullptr, "[EncoderConfigList]Error!!! cannot read"},
                    NoLibraryCase{"malformed_configuration", "<EncoderConfig><Plugin file=\"KelvoEncHeaderPair.dll\">",
                                  "[EncoderConfigList]Error!!! malformed"},
                    NoLibraryCase{"file_name_outside_the_plugin_folder",
                                  "<EncoderConfig><Plugin file=\"../Plugins/KelvoEncHeaderPair.dll\">"
                                  "<Encoder fourcc=\"C264\"/></Plugin></EncoderConfig>",
                                  "refused: not a plain file name"}),
    [](const testing::TestParamInfo<NoLibraryCase>& param) { return std::string(param.param.label); });

TEST(FindEncoderInfo, RefusesAConfigurationFolderThatLeavesNoRoomForTheFileName) {
  PluginFixture fixture({{kHeaderPairDouble, {"C264"}}});
  // 492 characters: with "/Dll_Info_Config.xml" one more than the 511 the path buffer holds.
  const std::string folder = "/" + std::string(491, 'k');
  // Takes the place of the folder with the fixture's valid configuration, which would otherwise
  // give a match.
  ScopedEnvironment configDir("KELVO_CONFIG_DIR", folder);
  LogCapture log;
  EXPECT_EQ(FindEncoderInfo(fourcc::kSoftwareH264), nullptr);
  EXPECT_EQ(log.Count("[Qv_EncMgr]FindEncoderInfo Error!!! configuration folder too long:" + folder), 1);
  // The length is checked before the list is asked to load, so the list logs nothing.
  EXPECT_EQ(log.Count("[EncoderConfigList]"), 0) << "nothing was loaded";
}

TEST(FindEncoderInfo, AcceptsTheLongestConfigurationFolderThatFits) {
  PluginFixture fixture;
  const std::string folder = "/" + std::string(490, 'k');  // 491 characters
  ScopedEnvironment configDir("KELVO_CONFIG_DIR", folder);
  LogCapture log;
  // Null here as well, but for another reason than a refusal: 491 + 20 = 511 characters fit, and
  // the file is simply not there. Only the log lines below can show the difference.
  EXPECT_EQ(FindEncoderInfo(fourcc::kSoftwareH264), nullptr);
  EXPECT_EQ(log.Count("configuration folder too long"), 0);
  // The list was asked to load the whole path, which does not exist.
  EXPECT_EQ(log.Count("cannot read " + folder + "/Dll_Info_Config.xml"), 1);
}

}  // namespace
}  // namespace kelvo::test
