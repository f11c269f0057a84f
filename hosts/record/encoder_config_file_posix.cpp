// The configuration file read with pugixml, as the broker reads it on POSIX.
#include <pugixml.hpp>

#include "encoder_offer.h"
#include "host_system.h"
#include "runtime_library.h"

namespace kelvo::record {

// Parses the whole document before looking at any entry, so a file that is malformed anywhere
// yields an error and no codes.
ConfiguredEncoders ReadConfiguredEncoders(const std::string& configFile, const std::string& pluginFolder) {
  ConfiguredEncoders result;
  result.file = configFile;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(configFile.c_str());
  if (!parsed) {
    result.error = std::string("cannot read ") + configFile + ": " + parsed.description();
    return result;
  }
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "EncoderConfig") {
    result.error = configFile + " is not an encoder configuration (its root is not <EncoderConfig>)";
    return result;
  }
  for (const pugi::xml_node plugin : root.children("Plugin")) {
    // A missing attribute reads as an empty string, which the file name check refuses; a missing
    // fourcc likewise fails the four-character test.
    const std::string_view file = plugin.attribute("file").as_string();
    // Skipping the plug-in skips its encoders too: a code counts only if some listed plug-in with
    // a readable library has it.
    if (!IsPlainPluginFileName(file) || !IsReadableFile(pluginFolder + "/" + RuntimeLibraryFile(file))) continue;
    for (const pugi::xml_node encoder : plugin.children("Encoder")) {
      const auto code = ParseEncoderCode(encoder.attribute("fourcc").as_string());
      if (code) AddOffered(result, *code);
    }
  }
  return result;
}

}  // namespace kelvo::record
