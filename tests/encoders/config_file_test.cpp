// The default Dll_Info_Config.xml of <bin>: it parses, lists the plug-ins
// in the intended order, and every plug-in it names exists and offers
// exactly the codes listed for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/dynamic_library.h"
#include "kelvo/identifiers.h"
#include "plugin_library.h"

namespace kelvo::test {
namespace {

uint32_t FourccOf(const std::string& text) {
  if (text.size() != 4) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

TEST(DefaultConfiguration, ListsEveryPluginInOrderWithTheCodesItOffers) {
  const std::filesystem::path folder = std::filesystem::path(PluginFolder()).parent_path().parent_path();
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file((folder / "Dll_Info_Config.xml").c_str());
  ASSERT_TRUE(parsed) << parsed.description();

  std::vector<std::string> files;
  std::vector<uint32_t> codes;
  for (const pugi::xml_node plugin : document.child("EncoderConfig").children("Plugin")) {
    const std::string file = plugin.attribute("file").as_string();
    files.push_back(file);
    EXPECT_TRUE(std::filesystem::exists(PluginFolder() + common::PlatformLibraryFileName(file))) << file;
    std::vector<uint32_t> listed;
    for (const pugi::xml_node encoder : plugin.children("Encoder")) {
      listed.push_back(FourccOf(encoder.attribute("fourcc").as_string()));
    }
    const PluginLibrary library(file);
    ASSERT_TRUE(library.loaded()) << file;
    EXPECT_EQ(library.Keys(), listed) << file;
    codes.insert(codes.end(), listed.begin(), listed.end());
  }
  EXPECT_EQ(files, (std::vector<std::string>{"HardwareEncoder.dll", "C264Encoder.dll", "C265Encoder.dll",
                                             "CAV1Encoder.dll", "AudioEncoder.dll"}));
  EXPECT_EQ(codes, (std::vector<uint32_t>{fourcc::kNvidiaH264, fourcc::kIntelH264, fourcc::kE264, fourcc::kCAMF,
                                          fourcc::kIXBX, fourcc::kAAVC, fourcc::kSoftwareH264, fourcc::kSoftwareHevc,
                                          fourcc::kSoftwareAv1, MakeFourcc("AAC "), MakeFourcc("PCM ")}));
}

}  // namespace
}  // namespace kelvo::test
