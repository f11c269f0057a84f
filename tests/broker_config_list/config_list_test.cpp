// The component library's configuration list reads the configuration file
// with a real XML parser and hands out, per FOURCC and in file order, the
// plug-ins that offer it; malformed or missing files give no entries, and
// file names that would leave the plug-in folder are refused, all logged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/component_library.h"
#include "common/com_ptr.h"
#include "common/text.h"
#include "kelvo/identifiers.h"
#include "plugin_fixture.h"
#include "support/log_capture.h"

namespace kelvo::test {
namespace {

using common::FromUtf8;
using common::ToUtf8;

// The factory is looked up once and kept in the static, while each call makes a new list. If the
// lookup gives null, nothing is called and the pointer comes back empty, which SetUp turns into a
// failure.
ComPtr<IEncoderConfigList> NewList() {
  static const QvCreateInstanceFn create = adapters::FindComponentLibrary();
  ComPtr<IEncoderConfigList> list;
  if (create) create(&CLSID_EncoderConfigList, nullptr, 1, &IID_IEncoderConfigList, list.ReleaseAndGetVoidAddress());
  return list;
}

// Packs the first character into the lowest byte, so C264 becomes 0x34363243. The step through
// uint8_t keeps a character above 0x7F from being sign-extended over the other bytes. The code
// must have at least four characters.
uint32_t FourccOf(const char* code) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(code[i])) << (8 * i);
  return value;
}

common::KString PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return FromUtf8(std::string(text.begin(), text.end()));
}

// The file names of the entries for the key, as UTF-8.
std::vector<std::string> Files(IEncoderConfigList& list, uint32_t key) {
  // Starts at -1 so that the check for 0 below shows GetEntries wrote the count itself when it
  // returned null.
  int32_t count = -1;
  const ConfigEntry* entries = list.GetEntries(key, &count);
  std::vector<std::string> files;
  if (!entries) {
    EXPECT_EQ(count, 0);
    return files;
  }
  for (int32_t i = 0; i < count; ++i) files.push_back(ToUtf8(entries[i].fileName));
  return files;
}

// Gives each test a new list and a fixture of its own. LoadText goes through a real file and its
// path, so reading and decoding the file are part of what the tests cover.
class ConfigList : public testing::Test {
 protected:
  void SetUp() override {
    list_ = NewList();
    ASSERT_TRUE(list_) << "ObjBroker makes the configuration list";
  }

  HRESULT LoadText(const std::string& text) {
    fixture_.WriteConfigText(text);
    return list_->Load(PathText(fixture_.ConfigFile()).c_str(), 2);
  }

  static std::string Document(const std::string& plugins) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EncoderConfig>" + plugins + "</EncoderConfig>";
  }

  PluginFixture fixture_;
  ComPtr<IEncoderConfigList> list_;
};

// AudioEncoder.dll names AAC twice but may be listed for it only once, and Unrelated must give
// nothing although its Encoder child is well formed. In the last plug-in the file attribute comes
// second, and the escaped ampersand in it must arrive as a plain one.
TEST_F(ConfigList, ListsThePluginsThatOfferAKeyInFileOrderOncePerPlugin) {
  ASSERT_EQ(LoadText(Document(R"(
      <!-- the software encoder first -->
      <Plugin file="C264Encoder.dll"><Encoder fourcc="C264"/></Plugin>
      <Plugin file="AudioEncoder.dll">
        <Encoder fourcc="AAC "/>
        <Encoder fourcc="PCM "/>
        <Encoder fourcc="AAC "/>
      </Plugin>
      <Unrelated file="Ignored.dll"><Encoder fourcc="C264"/></Unrelated>
      <Plugin note="attributes in any order" file="Sound&amp;More.dll">
        <Encoder fourcc="AAC "/><Encoder fourcc="C264"/>
      </Plugin>)")),
            S_OK);
  const struct {
    const char* key;
    std::vector<std::string> files;
  } cases[] = {
      {"C264", {"C264Encoder.dll", "Sound&More.dll"}},
      {"AAC ", {"AudioEncoder.dll", "Sound&More.dll"}},
      {"PCM ", {"AudioEncoder.dll"}},
      {"NONE", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Files(*list_.Get(), FourccOf(c.key)), c.files) << c.key;
  }
}

// The 524 bytes are 4 before the name plus 260 characters of 2 bytes each. The name holds a
// two-byte and a three-byte UTF-8 character, so copying its bytes without converting them to
// UTF-16 would not match.
TEST_F(ConfigList, EntriesAre524ByteRecordsWithTheUtf16NameAtOffset4) {
  const std::string name = "Kodierer-\xC3\xBC-\xE2\x82\xAC.dll";
  ASSERT_EQ(LoadText(Document("<Plugin file=\"Other.dll\"><Encoder fourcc=\"H264\"/></Plugin>"
                              "<Plugin file=\"" +
                              name + "\"><Encoder fourcc=\"C264\"/></Plugin>")),
            S_OK);
  int32_t count = 0;
  const ConfigEntry* entries = list_->GetEntries(fourcc::kSoftwareH264, &count);
  ASSERT_EQ(count, 1);
  const common::KString expected = FromUtf8(name);
  // Reads the name by its raw offset and not through fileName, so a change in the record's packing
  // or field order fails here even when the library and the test share the header.
  const auto* bytes = reinterpret_cast<const uint8_t*>(entries);
  KelvoChar stored[260];
  std::memcpy(stored, bytes + 4, sizeof stored);
  EXPECT_EQ(common::KString(stored), expected);
  EXPECT_EQ(stored[expected.size()], 0);
}

TEST_F(ConfigList, KeepsEveryArrayItHandedOutUntilUnload) {
  ASSERT_EQ(LoadText(Document("<Plugin file=\"A.dll\"><Encoder fourcc=\"C264\"/><Encoder fourcc=\"E264\"/></Plugin>"
                              "<Plugin file=\"B.dll\"><Encoder fourcc=\"E264\"/></Plugin>")),
            S_OK);
  int32_t firstCount = 0;
  int32_t secondCount = 0;
  const ConfigEntry* first = list_->GetEntries(fourcc::kSoftwareH264, &firstCount);
  const ConfigEntry* second = list_->GetEntries(fourcc::kE264, &secondCount);
  ASSERT_EQ(firstCount, 1);
  ASSERT_EQ(secondCount, 2);
  // Read only after both requests, so the first array has to outlive the second GetEntries call.
  // The list owns the arrays: the test frees none of them and touches neither once Unload has been
  // called.
  EXPECT_EQ(ToUtf8(first[0].fileName), "A.dll");
  EXPECT_EQ(ToUtf8(second[1].fileName), "B.dll");

  EXPECT_EQ(list_->Unload(), S_OK);
  EXPECT_TRUE(Files(*list_.Get(), fourcc::kE264).empty());
}

TEST_F(ConfigList, ALaterLoadReplacesWhatAnEarlierOneRead) {
  ASSERT_EQ(LoadText(Document("<Plugin file=\"A.dll\"><Encoder fourcc=\"C264\"/></Plugin>")), S_OK);
  ASSERT_EQ(LoadText(Document("<Plugin file=\"B.dll\"><Encoder fourcc=\"C264\"/></Plugin>")), S_OK);
  EXPECT_EQ(Files(*list_.Get(), fourcc::kSoftwareH264), std::vector<std::string>{"B.dll"});
}

struct BadFileCase {
  // Becomes the end of the generated test name, where gtest takes only letters, digits and
  // underscores.
  const char* label;
  const char* text;  // null: no file
  const char* logText;
};

class ConfigListBadFile : public ConfigList, public testing::WithParamInterface<BadFileCase> {};

TEST_P(ConfigListBadFile, GivesNoEntriesAndALogLine) {
  const BadFileCase& c = GetParam();
  LogCapture log;
  HRESULT result;
  if (c.text) {
    result = LoadText(c.text);
  } else {
    fixture_.RemoveConfig();
    result = list_->Load(PathText(fixture_.ConfigFile()).c_str(), 2);
  }
  EXPECT_EQ(result, E_FAIL);
  EXPECT_TRUE(Files(*list_.Get(), fourcc::kSoftwareH264).empty());
  EXPECT_EQ(log.Count(c.logText), 1);
}

// other_root is well-formed XML and is refused only for the name of its root, hence the different
// message. two_roots holds a complete first document, which is dropped as well because XML allows
// one root.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigListBadFile,
    testing::Values(
        BadFileCase{"missing", nullptr, "[EncoderConfigList]Error!!! cannot read"},
        BadFileCase{"empty", "", "[EncoderConfigList]Error!!! malformed"},
        BadFileCase{"not_xml", "C264Encoder.dll C264", "[EncoderConfigList]Error!!! malformed"},
        BadFileCase{"truncated", "<EncoderConfig><Plugin file=\"C264Encoder.dll\"><Encoder fourcc=\"C264\"/>",
                    "[EncoderConfigList]Error!!! malformed"},
        BadFileCase{"mismatched_tags", "<EncoderConfig><Plugin file=\"A.dll\"></Encoder></EncoderConfig>",
                    "[EncoderConfigList]Error!!! malformed"},
        BadFileCase{"two_roots",
                    "<EncoderConfig><Plugin file=\"A.dll\"><Encoder fourcc=\"C264\"/></Plugin></EncoderConfig>"
                    "<EncoderConfig/>",
                    "[EncoderConfigList]Error!!! malformed"},
        BadFileCase{"other_root", "<Config><Plugin file=\"A.dll\"><Encoder fourcc=\"C264\"/></Plugin></Config>",
                    "root element is <Config>, not <EncoderConfig>"}),
    [](const testing::TestParamInfo<BadFileCase>& param) { return std::string(param.param.label); });

TEST_F(ConfigList, RefusesEveryFileNameThatIsNotAPlainFileName) {
  // With its terminating zero this name fills the 260 characters of a record exactly. One more n
  // must get the entry refused, not cut short.
  const std::string longest(259, 'n');
  // Slashes of both kinds, colons and the names made of dots are refused. a..b.dll shows that two
  // dots count even inside a name that leads nowhere else.
  const char* refused[] = {
      "../x.dll",  "..\\x.dll",    "sub/x.dll", "sub\\x.dll", "/abs.dll", "\\abs.dll", "C:x.dll",
      "C:\\x.dll", "x.dll:stream", ".",         "..",         "a..b.dll", "",
  };
  std::string plugins = "<Plugin><Encoder fourcc=\"C264\"/></Plugin>";  // no file attribute at all
  for (const char* name : refused) {
    plugins += "<Plugin file=\"" + std::string(name) + "\"><Encoder fourcc=\"C264\"/></Plugin>";
  }
  plugins += "<Plugin file=\"" + longest + "n\"><Encoder fourcc=\"C264\"/></Plugin>";  // 260 characters
  plugins += "<Plugin file=\"" + longest + "\"><Encoder fourcc=\"C264\"/></Plugin>";
  plugins += "<Plugin file=\"x.dll\"><Encoder fourcc=\"C264\"/></Plugin>";
  LogCapture log;
  ASSERT_EQ(LoadText(Document(plugins)), S_OK);
  EXPECT_EQ(Files(*list_.Get(), fourcc::kSoftwareH264), (std::vector<std::string>{longest, "x.dll"}));
  for (const char* name : refused) {
    EXPECT_EQ(log.Count("plug-in \"" + std::string(name) + "\" refused: not a plain file name"),
              *name ? 1 : 2)  // the missing attribute is logged as an empty name too
        << name;
  }
  EXPECT_EQ(log.Count("plug-in \"" + longest + "n\" refused"), 1);
}

TEST_F(ConfigList, TakesOnlyFourccCodesOfExactlyFourCharacters) {
  LogCapture log;
  // The literal is cut after BC because a hex escape takes in every hex digit that follows, and
  // the 6 and 4 of the code would become part of it.
  ASSERT_EQ(LoadText(Document("<Plugin file=\"Audio.dll\">"
                              "<Encoder fourcc=\"AAC\"/><Encoder fourcc=\"AAC  \"/><Encoder fourcc=\"\"/>"
                              "<Encoder/><Encoder fourcc=\"C\xC3\xBC"
                              "64\"/><Encoder fourcc=\"AAC \"/>"
                              "</Plugin>")),
            S_OK);
  EXPECT_EQ(Files(*list_.Get(), MakeFourcc("AAC ")), std::vector<std::string>{"Audio.dll"});
  // Five of the six: three characters, five characters, none, no attribute, and the one with the
  // two-byte letter, which looks like four characters but is five bytes in UTF-8.
  EXPECT_EQ(log.Count("encoder of Audio.dll left out"), 5);
  EXPECT_EQ(log.Count("fourcc \"AAC\" is not four characters"), 1);
  EXPECT_EQ(log.Count("fourcc \"C\xC3\xBC"
                      "64\" is not four characters"),
            1);
}

TEST_F(ConfigList, ReadsOnlyInMode2AndNeedsAPath) {
  // Fills the list first, so that the first refused Load below has entries to clear; a Load in
  // another mode does not leave the old ones in place.
  ASSERT_EQ(LoadText(Document("<Plugin file=\"A.dll\"><Encoder fourcc=\"C264\"/></Plugin>")), S_OK);
  LogCapture log;
  const common::KString path = PathText(fixture_.ConfigFile());
  for (int32_t mode : {0, 1, 3, -2}) {
    EXPECT_EQ(list_->Load(path.c_str(), mode), E_NOTIMPL) << mode;
    EXPECT_TRUE(Files(*list_.Get(), fourcc::kSoftwareH264).empty()) << mode;
  }
  EXPECT_EQ(log.Count("Load mode 1 is not supported"), 1);
  EXPECT_EQ(list_->Load(nullptr, 2), E_POINTER);
  EXPECT_EQ(log.Count("Load without a path"), 1);
  int32_t count = 0;
  EXPECT_EQ(list_->GetEntries(fourcc::kSoftwareH264, nullptr), nullptr);
  EXPECT_EQ(list_->GetEntries(fourcc::kSoftwareH264, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(ConfigList, AnswersItsTwoInterfacesWithOneCountAndNothingElse) {
  const struct {
    GUID iid;
    bool answered;
  } cases[] = {{IID_IUnknown, true},
               {IID_IEncoderConfigList, true},
               {IID_IClassFactory, false},
               {IID_IMuxerFactory, false},
               {CLSID_EncoderConfigList, false}};
  for (const auto& c : cases) {
    // Not null at the start, so the refused cases show that QueryInterface clears the pointer, as
    // COM asks.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(list_->QueryInterface(c.iid, &out), c.answered ? S_OK : E_NOINTERFACE);
    if (c.answered) {
      EXPECT_EQ(out, static_cast<void*>(list_.Get()));
      // Gives back the reference QueryInterface added; 1 is the one list_ holds, so these numbers
      // depend on nothing else owning the object.
      EXPECT_EQ(list_->Release(), 1u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(list_->AddRef(), 2u);
  EXPECT_EQ(list_->Release(), 1u);
  EXPECT_EQ(list_->Reserved5(), E_NOTIMPL);
  EXPECT_EQ(list_->Reserved6(), E_NOTIMPL);
}

TEST(ConfigListCreation, RefusesAnInterfaceItDoesNotHave) {
  const QvCreateInstanceFn create = adapters::FindComponentLibrary();
  ASSERT_NE(create, nullptr);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(create(&CLSID_EncoderConfigList, nullptr, 1, &IID_IMuxerFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace kelvo::test
