// The lookup talks to the configuration list exactly as agreed (ids,
// arguments, count 0 taken as 1, Unload once, release without Unload after
// a null table) and never overruns its working buffers, with a stand-in list
// whose every answer the test chooses.
#include "plugins/encoder_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "kelvo/identifiers.h"
#include "plugin_fixture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

using common::FromUtf8;
using common::KString;
using plugins::LookUpEncoder;

// "{03244199-C5F1-4DD1-AAF4-BD7704F63D71}" in its binary form.
GUID GuidFromText(const char* text) {
  unsigned data1 = 0;
  unsigned data2 = 0;
  unsigned data3 = 0;
  unsigned bytes[8] = {};
  // The %x conversions write whole unsigned ints, so the parts are read into wide variables and
  // narrowed afterwards. The widths 8, 4, 4 and 2 split the digits, while braces and hyphens have
  // to match literally.
  std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3, &bytes[0], &bytes[1], &bytes[2],
              &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7]);
  GUID guid{};
  guid.Data1 = data1;
  guid.Data2 = static_cast<uint16_t>(data2);
  guid.Data3 = static_cast<uint16_t>(data3);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(bytes[i]);
  return guid;
}

// An ANSI path as its log line shows it (UTF-8).
std::string LoggedText(const std::string& ansi) { return common::ToUtf8(common::FromAnsi(ansi)); }

ConfigEntry EntryNamed(std::string_view file) {
  ConfigEntry entry{};
  const KString name = FromUtf8(file);
  // Copies without a length check, so a name must be shorter than the 260-character field. The
  // zeros left by the initialisation then terminate it.
  std::copy(name.begin(), name.end(), entry.fileName);
  return entry;
}

// A configuration list whose answers the test sets and whose calls it sees.
class StandInList final : public IEncoderConfigList {
 public:
  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return ++references; }
  // Only counts and never deletes: the fixture owns the object and reads its fields after the
  // lookup has let go.
  ULONG Release() noexcept override { return --references; }
  HRESULT Load(const KelvoChar* path, int32_t mode) noexcept override {
    // Stores a copy of the text, because the caller's path buffer need not outlive the call.
    loadedPaths.emplace_back(path);
    loadMode = mode;
    return S_OK;
  }
  HRESULT Unload() noexcept override {
    ++unloads;
    // Keeps the count at the moment of Unload, from which a test can tell whether the lookup still
    // held its reference then.
    unloadedWhileHeldBy = references;
    return S_OK;
  }
  HRESULT Reserved5() noexcept override { return E_NOTIMPL; }
  HRESULT Reserved6() noexcept override { return E_NOTIMPL; }
  const ConfigEntry* GetEntries(uint32_t fourcc, int32_t* count) noexcept override {
    askedKey = fourcc;
    // The count is both input and output, so the caller's value is saved before it is overwritten.
    countOnEntry = *count;
    *count = reportedCount;
    return nullArray ? nullptr : entries.data();
  }

  // Set by the test.
  std::vector<ConfigEntry> entries;
  // Independent of the size of entries, so that a test can report 0 and still hand out an array.
  int32_t reportedCount = 0;
  bool nullArray = false;
  // Seen by the test. The test's own reference is the first.
  ULONG references = 1;
  std::vector<KString> loadedPaths;
  int32_t loadMode = 0;
  int unloads = 0;
  ULONG unloadedWhileHeldBy = 0;
  uint32_t askedKey = 0;
  // Starts at -1 to tell a list that was never asked from one that was asked with a count of 0.
  int32_t countOnEntry = -1;
};

// What the stand-in creation export sees and gives.
struct Creation {
  StandInList* list = nullptr;
  HRESULT result = S_OK;
  bool giveObject = true;
  int calls = 0;
  GUID classId{};
  GUID interfaceId{};
  // Not null at the start, so that finding null later proves the lookup passed it.
  IUnknown* outer = reinterpret_cast<IUnknown*>(1);
  uint32_t context = 0;
};
// Global because the creation export is a plain function pointer with no room for a context
// argument. SetUp puts it back to its defaults and points it at the list of the current test.
Creation creation;

extern "C" HRESULT StandInCreate(const GUID* clsid, IUnknown* outer, uint32_t context, const GUID* iid, void** out) {
  ++creation.calls;
  creation.classId = *clsid;
  creation.interfaceId = *iid;
  creation.outer = outer;
  creation.context = context;
  *out = nullptr;
  // The reference added here belongs to the caller. It is handed out whatever the result code is,
  // so the lookup must release an object even when it rejects the result.
  if (creation.giveObject) {
    creation.list->AddRef();
    *out = static_cast<IEncoderConfigList*>(creation.list);
  }
  return creation.result;
}

class EncoderLookup : public testing::Test {
 protected:
  void SetUp() override {
    creation = Creation{};
    creation.list = &list;
  }

  // Fills the array and sets the count separately; the count may be smaller or larger than the
  // number of files.
  void ListEntries(const std::vector<std::string>& files, int32_t reportedCount) {
    for (const std::string& file : files) list.entries.push_back(EntryNamed(file));
    list.reportedCount = reportedCount;
  }

  const EncoderInfo* LookUp(uint32_t key = fourcc::kSoftwareH264) { return LookUpEncoder(&StandInCreate, key); }

  PluginFixture plugins;  // the doubles' folder as the plug-in base
  StandInList list;
};

TEST_F(EncoderLookup, AsksForTheConfigurationListByItsAgreedIdsAndLoadsTheFileInMode2) {
  ListEntries({kHeaderPairDouble}, 1);
  ASSERT_NE(LookUp(fourcc::kE264), nullptr);
  EXPECT_EQ(creation.calls, 1);
  EXPECT_TRUE(SameGuid(creation.classId, GuidFromText("{540A7D1C-96D7-49B9-84FD-A9E51A56ADEA}")));
  EXPECT_TRUE(SameGuid(creation.interfaceId, GuidFromText("{03244199-C5F1-4DD1-AAF4-BD7704F63D71}")));
  EXPECT_EQ(creation.outer, nullptr);
  EXPECT_EQ(creation.context, 1u);
  // u8string returns char8_t text, which is copied character by character into a plain string for
  // FromUtf8.
  const std::u8string folder = plugins.ConfigFolder().u8string();
  ASSERT_EQ(list.loadedPaths.size(), 1u);
  EXPECT_EQ(list.loadedPaths[0],
            FromUtf8(std::string(folder.begin(), folder.end())) + KELVO_TEXT("/Dll_Info_Config.xml"));
  EXPECT_EQ(list.loadMode, 2);
  EXPECT_EQ(list.askedKey, fourcc::kE264);
  EXPECT_EQ(list.countOnEntry, 0);
}

// Both libraries offer the key, so the record of the second one also shows that the lookup went
// through the whole list before it unloaded it.
TEST_F(EncoderLookup, UnloadsTheListOnceAndReleasesItAfterGoingThroughTheLibraries) {
  ListEntries({kHeaderPairDouble, kNoHeaderDouble}, 2);
  const EncoderInfo* info = LookUp();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(DoubleNameOf(*info), "KelvoEncNoHeader");
  EXPECT_EQ(list.unloads, 1);
  // One reference is the test's and one the lookup's; after the release a single one is left.
  EXPECT_EQ(list.unloadedWhileHeldBy, 2u) << "Unload comes before the release";
  EXPECT_EQ(list.references, 1u);
}

// A count of 0 is taken as 1. The second library offers the key as well and, being later, would
// have won if it had been tried.
TEST_F(EncoderLookup, TriesTheFirstEntryWhenTheListReportsNoneButGivesAnArray) {
  ListEntries({kSingleHeaderDouble, kNoHeaderDouble}, 0);
  LogCapture log;
  const EncoderInfo* info = LookUp();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(DoubleNameOf(*info), "KelvoEncSingleHeader");
  EXPECT_EQ(log.Count("dlopen:" + DoubleLibraryPath(kSingleHeaderDouble)), 1);
  EXPECT_EQ(log.Count("dlopen:" + DoubleLibraryPath(kNoHeaderDouble)), 0);
}

// The null array outweighs the reported count of 3. The list was loaded, so it is still unloaded
// once and released.
TEST_F(EncoderLookup, TriesNothingWhenTheListGivesNoArray) {
  ListEntries({kHeaderPairDouble}, 3);
  list.nullArray = true;
  LogCapture log;
  EXPECT_EQ(LookUp(), nullptr);
  EXPECT_EQ(log.Count("FindEncoderInfo dlopen"), 0);
  EXPECT_EQ(list.unloads, 1);
  EXPECT_EQ(list.references, 1u);
}

// The first library has a match, but the null table of the second drops it and ends the lookup
// before the third. This is the one way out after loading that skips Unload.
TEST_F(EncoderLookup, ReleasesTheListWithoutUnloadWhenATableIsNull) {
  ListEntries({kHeaderPairDouble, kNullTableDouble, kNoHeaderDouble}, 3);
  LogCapture log;
  EXPECT_EQ(LookUp(), nullptr);
  EXPECT_EQ(list.unloads, 0);
  EXPECT_EQ(list.references, 1u);
  EXPECT_EQ(log.Count("dlopen:" + DoubleLibraryPath(kNoHeaderDouble)), 0);
}

struct CreationCase {
  const char* label;
  HRESULT result;
  bool giveObject;
};

class EncoderLookupCreation : public EncoderLookup, public testing::WithParamInterface<CreationCase> {};

// The lookup goes on only with S_OK and an object. S_FALSE is 1 and would pass a SUCCEEDED check,
// yet its object is released unused: the references go from 1 to 2 and back to 1.
TEST_P(EncoderLookupCreation, GivesNullAndLetsGoOfWhateverCameBack) {
  creation.result = GetParam().result;
  creation.giveObject = GetParam().giveObject;
  ListEntries({kHeaderPairDouble}, 1);
  EXPECT_EQ(LookUp(), nullptr);
  EXPECT_TRUE(list.loadedPaths.empty());
  EXPECT_EQ(list.references, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderLookupCreation,
                         testing::Values(CreationCase{"result_1_with_an_object", S_FALSE, true},
                                         CreationCase{"no_object", S_OK, false},
                                         CreationCase{"failure_without_an_object", CLASS_E_CLASSNOTAVAILABLE, false}),
                         [](const testing::TestParamInfo<CreationCase>& param) {
                           // The label becomes part of the test name, so it may hold only letters,
                           // digits and underscores.
                           return std::string(param.param.label);
                         });

TEST_F(EncoderLookup, GivesNullWithoutACreationExport) {
  EXPECT_EQ(LookUpEncoder(nullptr, fourcc::kSoftwareH264), nullptr);
}

TEST_F(EncoderLookup, ReadsAnUnterminatedFileNameOnlyToTheEndOfItsField) {
  ConfigEntry entry{};
  // Fills the whole field and leaves no terminating null, so only the field's size can end the
  // read.
  std::fill(std::begin(entry.fileName), std::end(entry.fileName), KelvoChar{'n'});
  ConfigEntry behind{};
  behind.unread = 0x00780078;  // "xx" as UTF-16: what an over-read would pick up first
  std::fill(std::begin(behind.fileName), std::end(behind.fileName), KelvoChar{'x'});
  list.entries = {entry, behind};
  list.reportedCount = 1;
  LogCapture log;
  EXPECT_EQ(LookUp(), nullptr);
  const std::vector<std::string> messages = log.Messages();
  const std::string expected = "[Qv_EncMgr]FindEncoderInfo dlopen:" + DoubleLibraryPath(std::string(260, 'n'));
  // Compares whole messages, because a search for part of the text would also accept a path with
  // characters from the next entry at its end.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1);
}

// The plug-in base folder is converted to the ANSI code page first, where a
// character may take several bytes; the limits are counted in those bytes.
struct LongPathCase {
  const char* label;
  std::string baseFolderUtf8;
  std::string fileUtf8;
};

class EncoderLookupLongPath : public EncoderLookup, public testing::WithParamInterface<LongPathCase> {};

TEST_P(EncoderLookupLongPath, RefusesAPathThatDoesNotFitItsBufferAndGoesOn) {
  const LongPathCase& c = GetParam();
  ScopedEnvironment base("KELVO_PLUGIN_BASE_DIR", c.baseFolderUtf8);
  // The second entry has a short name, so its dlopen line shows that the lookup goes on after
  // refusing the first path.
  list.entries = {EntryNamed(c.fileUtf8), EntryNamed(kMissingDouble)};
  list.reportedCount = 2;
  LogCapture log;
  EXPECT_EQ(LookUp(), nullptr);

  const std::string folder = common::ToAnsi(FromUtf8(c.baseFolderUtf8)) + "/Plugins/";
  // The buffer holds 1023 bytes and the terminating null. In UTF-8, "/" with 337 three-byte
  // characters and "ab" is 1014 bytes, and "/Plugins/" adds 9 to make 1023, which fits. With 338
  // such characters and no "ab" it is 1015 + 9 = 1024, which is refused.
  const bool folderFits = folder.size() <= 1023;
  // Reported once for the lookup and not once for each entry.
  EXPECT_EQ(log.Count("FindEncoderInfo Error!!! plug-in folder too long:"), folderFits ? 0 : 1);
  int pathsTooLong = 0;
  for (const std::string& file : {c.fileUtf8, std::string(kMissingDouble)}) {
    const std::string path = folder + common::ToAnsi(FromUtf8(file));
    // A folder of 751 + 9 = 760 bytes leaves 263 for the file name: 85 three-byte characters and
    // "abcd.dll" fill it exactly, and one more letter makes 1024. When the folder itself does not
    // fit, neither entry is tried.
    const bool tried = folderFits && path.size() <= 1023;
    if (folderFits && !tried) ++pathsTooLong;
    EXPECT_EQ(log.Count("dlopen:" + LoggedText(path)), tried ? 1 : 0) << file;
  }
  EXPECT_EQ(log.Count("FindEncoderInfo Error!!! library path too long:"), pathsTooLong);
  // Holds in every case, because a path that is too long does not cut the lookup short.
  EXPECT_EQ(list.unloads, 1);
}

std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Where the ANSI code page is UTF-8, "\u20AC" is 3 bytes; elsewhere it may
// be 1 byte or none, and then the same paths fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderLookupLongPath,
    testing::Values(LongPathCase{"short_paths_fit", "/plugins-base", "KelvoEncMissing2.dll"},
                    LongPathCase{"folder_of_1014_bytes_fits", "/" + Repeated("\xE2\x82\xAC", 337) + "ab", "x.dll"},
                    LongPathCase{"folder_of_1015_bytes_is_refused", "/" + Repeated("\xE2\x82\xAC", 338), "x.dll"},
                    LongPathCase{"library_path_of_1023_bytes_fits", "/" + Repeated("\xE2\x82\xAC", 250),
                                 Repeated("\xE2\x82\xAC", 85) + "abcd.dll"},
                    LongPathCase{"library_path_of_1024_bytes_is_refused", "/" + Repeated("\xE2\x82\xAC", 250),
                                 Repeated("\xE2\x82\xAC", 85) + "abcde.dll"}),
    [](const testing::TestParamInfo<LongPathCase>& param) { return std::string(param.param.label); });

TEST_F(EncoderLookup, RefusesAConfigurationFolderTooLongForThePathBufferBeforeLoading) {
  ListEntries({kHeaderPairDouble}, 1);
  // 492 characters and the 20 of "/Dll_Info_Config.xml" make 512, one more than fits.
  ScopedEnvironment configDir("KELVO_CONFIG_DIR", "/" + std::string(491, 'c'));
  EXPECT_EQ(LookUp(), nullptr);
  EXPECT_TRUE(list.loadedPaths.empty());
  // Nothing was loaded, so there is nothing to unload; the created object is still released.
  EXPECT_EQ(list.unloads, 0);
  EXPECT_EQ(list.references, 1u);
}

TEST_F(EncoderLookup, LoadsFromTheLongestConfigurationFolderThatFits) {
  ListEntries({kHeaderPairDouble}, 1);
  const std::string folder = "/" + std::string(490, 'c');
  ScopedEnvironment configDir("KELVO_CONFIG_DIR", folder);
  EXPECT_NE(LookUp(), nullptr);
  ASSERT_EQ(list.loadedPaths.size(), 1u);
  EXPECT_EQ(list.loadedPaths[0], FromUtf8(folder) + KELVO_TEXT("/Dll_Info_Config.xml"));
  // 491 + 20 characters, the longest path that is accepted.
  EXPECT_EQ(list.loadedPaths[0].size(), 511u);
}

}  // namespace
}  // namespace kelvo::test
