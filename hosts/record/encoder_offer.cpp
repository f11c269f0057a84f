#include "encoder_offer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

#include "capture_settings.h"
#include "engine_library.h"
#include "kelvo/identifiers.h"
#include "pixel_format.h"
#include "utf16_text.h"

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

// "Name.dll" (any case of the extension) is libName.so, or Name.so when it begins with "lib".
std::string PosixLibraryFile(std::string_view name) {
  std::string base(name);
  if (base.size() > 4) {
    std::string extension = base.substr(base.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == ".dll") base.resize(base.size() - 4);
  }
  return base.starts_with("lib") ? base + ".so" : "lib" + base + ".so";
}

bool IsAudioCode(uint32_t code) { return code == fourcc::kAac || code == fourcc::kPcm; }

std::string CodeList(const std::vector<uint32_t>& codes) {
  std::string text;
  for (const uint32_t code : codes) {
    if (IsAudioCode(code)) continue;
    text += (text.empty() ? "" : ", ") + host::FourccText(code);
  }
  return text;
}

bool Offers(const ConfiguredEncoders& offered, uint32_t code) {
  return std::find(offered.codes.begin(), offered.codes.end(), code) != offered.codes.end();
}

using FolderQuery = int (*)(KelvoChar*, int);

std::string AskFolder(void* logLibrary, const char* query) {
  void* symbol = logLibrary ? dlsym(logLibrary, query) : nullptr;
  if (!symbol) return ProgramDirectory();
  FolderQuery ask;
  std::memcpy(&ask, &symbol, sizeof ask);
  KelvoChar folder[512] = {};
  ask(folder, 511);
  return ToUtf8(reinterpret_cast<const char16_t*>(folder));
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
    if (!IsPlainFileName(file) || access((pluginFolder + "/" + PosixLibraryFile(file)).c_str(), R_OK) != 0) continue;
    for (const pugi::xml_node encoder : plugin.children("Encoder")) {
      const auto code = ParseCode(encoder.attribute("fourcc").as_string());
      if (code && !Offers(result, *code)) result.codes.push_back(*code);
    }
  }
  return result;
}

std::optional<std::string> UnofferedVideoEncoder(uint32_t code, const ConfiguredEncoders& offered) {
  if (code == fourcc::kUREG) return std::nullopt;
  const bool mappedToSoftware = code == fourcc::kHWEC || code == fourcc::kVT64 || code == fourcc::kVTHW;
  const uint32_t needed = mappedToSoftware ? fourcc::kSoftwareH264 : code;
  if (!IsAudioCode(needed) && Offers(offered, needed)) return std::nullopt;
  std::string message = "--encoder " + host::FourccText(code) + ": ";
  message += mappedToSoftware ? "it falls back to C264, which no configured plug-in offers"
                              : "no configured plug-in offers this video encoder";
  if (!offered.error.empty()) return message + " (" + offered.error + ")";
  const std::string codes = CodeList(offered.codes);
  if (codes.empty()) return message + "; " + offered.file + " offers no video encoder";
  message += "; " + offered.file + " offers " + codes;
  if (Offers(offered, fourcc::kSoftwareH264)) message += ", and HWEC (the GPU's encoder, else C264)";
  return message;
}

ConfiguredEncoders ReadEngineConfiguration() {
  const std::string directory = ProgramDirectory();
  // Already loaded with the engine; this adds a reference, which stays.
  void* logLibrary = dlopen((directory + "/libQv_Log.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  const std::string configFolder = AskFolder(logLibrary, "QvLog_GetConfigFolder");
  const std::string pluginBase = AskFolder(logLibrary, "QvLog_GetPluginBaseFolder");
  return ReadConfiguredEncoders(configFolder + "/Dll_Info_Config.xml", pluginBase + "/Plugins");
}

std::optional<std::string> VideoEncoderProblem(const RecordOptions& options) {
  if (options.video == VideoSource::kNone) return std::nullopt;
  return UnofferedVideoEncoder(VideoSettings(options)->head.fourcc, ReadEngineConfiguration());
}

}  // namespace kelvo::record
