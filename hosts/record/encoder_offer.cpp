/*
 * Decides whether the chosen video encoder can be had and words the refusal if not. The log
 * service names the folders, the platform's reader fills a ConfiguredEncoders through the entry
 * rules defined here, and UnofferedVideoEncoder compares the needed code with that list. A read
 * error travels inside the same structure and surfaces only when the code is not found.
 */
#include "encoder_offer.h"

#include <algorithm>
#include <cstring>

#include "capture_settings.h"
#include "engine_library.h"
#include "kelvo/identifiers.h"
#include "pixel_format.h"
#include "runtime_library.h"
#include "utf16_text.h"

namespace kelvo::record {

namespace {

bool IsAudioCode(uint32_t code) { return code == fourcc::kAac || code == fourcc::kPcm; }

// Audio codes are left out, so the text can be empty although the configuration lists codes.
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

// Falls back to the program's own directory when the log library lacks the query.
std::string AskFolder(void* logLibrary, const char* query, int ordinal) {
  void* symbol = FindExport(logLibrary, query, ordinal);
  if (!symbol) return ProgramDirectory();
  FolderQuery ask;
  std::memcpy(&ask, &symbol, sizeof ask);
  KelvoChar folder[512] = {};
  // The buffer is zeroed and the query is told 511 of its 512 units, which leaves a terminating
  // zero at the end.
  ask(folder, 511);
  return ToUtf8(reinterpret_cast<const char16_t*>(folder));
}

}  // namespace

bool IsPlainPluginFileName(std::string_view name) {
  // Two dots are refused anywhere in the name, so "a..b.dll" fails as well as "../a.dll".
  if (name.empty() || name.size() > 259 || name == "." || name.find("..") != std::string_view::npos) return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

std::optional<uint32_t> ParseEncoderCode(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    // The first character goes into the lowest byte: "C264" is 43 32 36 34 in hex and becomes
    // 0x34363243.
    code |= static_cast<uint32_t>(c) << (8 * i);
  }
  return code;
}

void AddOffered(ConfiguredEncoders& offered, uint32_t code) {
  if (!Offers(offered, code)) offered.codes.push_back(code);
}

std::optional<std::string> UnofferedVideoEncoder(uint32_t code, const ConfiguredEncoders& offered) {
  if (code == fourcc::kUREG) return std::nullopt;
  const bool mappedToSoftware = code == fourcc::kHWEC || code == fourcc::kVT64 || code == fourcc::kVTHW;
  // The mapped codes are judged by their software target alone: HWEC passes when C264 is listed,
  // whether or not HWEC itself is.
  const uint32_t needed = mappedToSoftware ? fourcc::kSoftwareH264 : code;
  // An audio code is refused here even if a plug-in lists it.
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
  // Already loaded with the engine; this adds a reference, which stays.
  void* logLibrary = LoadBesideProgram("Qv_Log.DLL", nullptr);
  const std::string configFolder = AskFolder(logLibrary, "QvLog_GetConfigFolder", 9);
  const std::string pluginBase = AskFolder(logLibrary, "QvLog_GetPluginBaseFolder", 341);
  return ReadConfiguredEncoders(configFolder + "/Dll_Info_Config.xml", pluginBase + "/Plugins");
}

std::optional<std::string> VideoEncoderProblem(const RecordOptions& options) {
  // Without video the configuration is not read at all, so a missing file cannot stop such a
  // recording.
  if (options.video == VideoSource::kNone) return std::nullopt;
  return UnofferedVideoEncoder(VideoSettings(options)->head.fourcc, ReadEngineConfiguration());
}

}  // namespace kelvo::record
