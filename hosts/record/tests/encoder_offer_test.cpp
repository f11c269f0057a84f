// The recorder reads the encoder configuration as the engine does: only
// <Plugin> elements with a plain file name whose library is present, only
// four-character codes; it refuses a video encoder that nothing offers and
// names what is offered, and takes the codes the engine maps itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "encoder_offer.h"
#include "kelvo/identifiers.h"

namespace kelvo::record {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own with a Plugins subfolder of placeholder libraries. The
// process id in the folder name keeps test processes that run at the same time apart, and TearDown
// removes the whole tree.
class EncoderOffer : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kelvo-encoder-offer-" + std::to_string(getpid()));
    fs::create_directories(folder_ / "Plugins");
    // The configuration names a plug-in as C264Encoder.dll while the file on disk is
    // libC264Encoder.so, so these names have to follow that mapping. The content is plain text
    // that could not be loaded, so the reader has to decide by presence and not by opening the
    // library.
    for (const char* library : {"libC264Encoder.so", "libAudioEncoder.so", "libHardwareEncoder.so", "libExtra.so"}) {
      std::ofstream(folder_ / "Plugins" / library) << "stand-in";
    }
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes the configuration over that of an earlier call, so one test can read several in turn.
  // The stream is a temporary that closes at the end of its statement; the text is therefore on
  // disk before ReadConfiguredEncoders opens the file.
  ConfiguredEncoders Read(const std::string& xml) {
    std::ofstream(folder_ / "Dll_Info_Config.xml") << xml;
    return ReadConfiguredEncoders((folder_ / "Dll_Info_Config.xml").string(), (folder_ / "Plugins").string());
  }

  fs::path folder_;
};

// Wraps the plug-in elements in the root element the reader expects. The text goes in unescaped,
// so a caller must pass well-formed XML.
std::string Config(const std::string& plugins) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EncoderConfig>\n" + plugins + "</EncoderConfig>\n";
}

TEST_F(EncoderOffer, ReadsTheCodesOfPresentPluginsByTheBrokersRules) {
  struct Case {
    const char* name;
    std::string xml;
    std::vector<uint32_t> codes;
  };
  // Codes are compared as ordered lists, so each must come out in document order. In the second
  // case Missing.dll has no libMissing.so and its X265 is dropped, while Extra.DLL still finds
  // libExtra.so, because the case of the extension does not matter.
  const Case cases[] = {
      {"the default configuration",
       Config("<Plugin file=\"HardwareEncoder.dll\"><Encoder fourcc=\"N264\"/><Encoder fourcc=\"CAMF\"/></Plugin>"
              "<Plugin file=\"C264Encoder.dll\"><Encoder fourcc=\"C264\"/></Plugin>"
              "<Plugin file=\"AudioEncoder.dll\"><Encoder fourcc=\"AAC \"/></Plugin>"),
       {fourcc::kNvidiaH264, fourcc::kCAMF, fourcc::kSoftwareH264, fourcc::kAac}},
      {"a library that is not there offers nothing",
       Config("<Plugin file=\"Missing.dll\"><Encoder fourcc=\"X265\"/></Plugin>"
              "<Plugin file=\"Extra.DLL\"><Encoder fourcc=\"CVTB\"/></Plugin>"),
       {fourcc::kCVTB}},
      {"file names that leave the folder are refused",
       Config("<Plugin file=\"../C264Encoder.dll\"><Encoder fourcc=\"N264\"/></Plugin>"
              "<Plugin file=\"sub/C264Encoder.dll\"><Encoder fourcc=\"I264\"/></Plugin>"
              "<Plugin file=\"C:C264Encoder.dll\"><Encoder fourcc=\"E264\"/></Plugin>"),
       {}},
      {"codes that are not four characters are left out, repeats count once",
       Config("<Plugin file=\"C264Encoder.dll\"><Encoder fourcc=\"C26\"/><Encoder fourcc=\"C2644\"/>"
              "<Encoder fourcc=\"C264\"/><Encoder fourcc=\"C264\"/></Plugin>"),
       {fourcc::kSoftwareH264}},
      {"only Plugin children of the root and their Encoder children count",
       Config("<Group><Plugin file=\"C264Encoder.dll\"><Encoder fourcc=\"C264\"/></Plugin></Group>"
              "<Plugin file=\"C264Encoder.dll\"><Other><Encoder fourcc=\"N264\"/></Other></Plugin>"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfiguredEncoders read = Read(c.xml);
    // A skipped plug-in or code is not an error: the message stays empty even in the cases that
    // leave no code at all.
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.codes, c.codes);
  }
  // Two different failures: here the XML parses but has the wrong root element, while the next
  // line leaves the root unclosed and so fails in parsing.
  EXPECT_NE(Read("<Other/>").error.find("not an encoder configuration"), std::string::npos);
  EXPECT_NE(Read("<EncoderConfig>").error.find("cannot read"), std::string::npos);
}

TEST_F(EncoderOffer, RefusesWhatNothingOffersAndNamesWhatIsOffered) {
  // Audio codes are included on purpose, so that the loop below can check that a refusal does not
  // list them as choices.
  const ConfiguredEncoders standard =
      Read(Config("<Plugin file=\"HardwareEncoder.dll\"><Encoder fourcc=\"N264\"/><Encoder fourcc=\"I264\"/></Plugin>"
                  "<Plugin file=\"C264Encoder.dll\"><Encoder fourcc=\"C264\"/></Plugin>"
                  "<Plugin file=\"AudioEncoder.dll\"><Encoder fourcc=\"AAC \"/><Encoder fourcc=\"PCM \"/></Plugin>"));
  // Without C264 this set tells the codes that rest on the software encoder from those that do
  // not.
  const ConfiguredEncoders hardwareOnly =
      Read(Config("<Plugin file=\"HardwareEncoder.dll\"><Encoder fourcc=\"N264\"/></Plugin>"));
  struct Case {
    const char* code;
    // A reference, not a copy: both sets above must outlive the table.
    const ConfiguredEncoders& offered;
    const char* refusal;  // nullptr: accepted
  };
  // HWEC passes with the standard set although no plug-in lists it, because C264 is there to fall
  // back to, and is refused with hardwareOnly, where it is not. UREG passes even there. Codes are
  // compared with their case, so c264 is not C264.
  const Case cases[] = {
      {"C264", standard, nullptr},
      {"N264", standard, nullptr},  // creation may fail at run time; the engine then falls back to C264
      {"HWEC", standard, nullptr},
      {"VT64", standard, nullptr},
      {"UREG", hardwareOnly, nullptr},
      {"HEVC", standard, "offers N264, I264, C264, and HWEC"},
      {"c264", standard, "--encoder c264: no configured plug-in offers this video encoder"},
      {"AAC ", standard, "no configured plug-in offers this video encoder"},
      {"E264", hardwareOnly, "Dll_Info_Config.xml offers N264"},
      {"HWEC", hardwareOnly, "it falls back to C264, which no configured plug-in offers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The closing 0 makes five characters, the shape of a literal such as "AAC " with its
    // terminator. A code in the table must therefore have at least four characters.
    const uint32_t code = MakeFourcc({c.code[0], c.code[1], c.code[2], c.code[3], 0});
    const std::optional<std::string> problem = UnofferedVideoEncoder(code, c.offered);
    if (!c.refusal) {
      // The message is evaluated only when the expectation fails, which is when the optional holds
      // a value, so the dereference is valid.
      EXPECT_FALSE(problem.has_value()) << *problem;
      continue;
    }
    // Stops the test before the lines below dereference an empty optional.
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.refusal), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("PCM"), std::string::npos) << "audio codes are no choice for --encoder: " << *problem;
  }
}

}  // namespace
}  // namespace kelvo::record
