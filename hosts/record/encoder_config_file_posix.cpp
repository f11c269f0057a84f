// The configuration file read with pugixml, as the broker reads it on POSIX.
#include <algorithm>
#include <pugixml.hpp>

#include "encoder_offer.h"
#include "host_system.h"
#include "runtime_library.h"

namespace kelvo::record {

namespace {

// A bare file name that stays inside the plug-in folder, as the broker requires.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 259 || name == "." || name.find("..") != std::string_view::npos) return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

// Exactly four printable ASCII characters (a space counts).
std::optional<uint32_t> ParseCode(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    code |= static_cast<uint32_t>(c) << (8 * i);
  }
  return code;
}

}  // namespace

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
    const std::string_view file = plugin.attribute("file").as_string();
    if (!IsPlainFileName(file) || !IsReadableFile(pluginFolder + "/" + RuntimeLibraryFile(file))) continue;
    for (const pugi::xml_node encoder : plugin.children("Encoder")) {
      const auto code = ParseCode(encoder.attribute("fourcc").as_string());
      if (code && std::find(result.codes.begin(), result.codes.end(), *code) == result.codes.end()) result.codes.push_back(*code);
    }
  }
  return result;
}


}  // namespace kelvo::record
