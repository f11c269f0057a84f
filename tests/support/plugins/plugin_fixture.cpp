/*
 * Prepares the configuration that the plug-in lookup reads and looks into the double libraries
 * that it has loaded. A fixture creates its folder, points the environment at it and writes the
 * listings as XML. The observation functions turn a file name into the loader's path and borrow a
 * reference only if the library is already loaded. The remaining functions read and write the
 * fields that the doubles place in records, settings and packets.
 */
#include "plugin_fixture.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>

#include "common/dynamic_library.h"
#include "common/text.h"
#include "loaded_library.h"

namespace kelvo::test {

namespace {

// u8string yields char8_t text, which has to be copied to become a plain UTF-8 string.
std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path FreshTemporaryFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  // The random number keeps test processes apart, the counter keeps fixtures within one process
  // apart.
  const std::string name = "kelvo-plugins-" + std::to_string(random()) + "-" + std::to_string(counter++);
  std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(folder);
  return folder;
}

// Goes through the input once, so the ampersands it adds are not escaped again: a<b becomes
// a&lt;b.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Runs fn(handle) on the library while it is loaded; false when it is not.
template <typename Fn>
bool WithLoaded(std::string_view file, Fn fn) {
  // The borrowed reference keeps the library loaded while fn runs and is given back afterwards, so
  // fn must not keep the handle or an export address.
  common::LibraryHandle library = OpenIfLoaded(DoubleLibraryFile(file));
  if (!library) return false;
  fn(library);
  common::UnloadLibrary(library);
  return true;
}

}  // namespace

std::string ConfigText(const std::vector<PluginListing>& plugins) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<EncoderConfig>\n";
  for (const PluginListing& plugin : plugins) {
    text += "  <Plugin file=\"" + XmlEscaped(plugin.file) + "\">\n";
    for (const std::string& code : plugin.fourccs) text += "    <Encoder fourcc=\"" + XmlEscaped(code) + "\"/>\n";
    text += "  </Plugin>\n";
  }
  return text + "</EncoderConfig>\n";
}

// The folder has to exist before its path goes into KELVO_CONFIG_DIR; this relies on folder_ being
// declared before the two environment members.
PluginFixture::PluginFixture()
    : folder_(FreshTemporaryFolder()),
      configDir_("KELVO_CONFIG_DIR", Utf8Of(folder_)),
      pluginBase_("KELVO_PLUGIN_BASE_DIR", Utf8Of(DoublePluginBase())) {}

PluginFixture::PluginFixture(const std::vector<PluginListing>& plugins) : PluginFixture() { WriteConfig(plugins); }

PluginFixture::~PluginFixture() {
  // Errors are dropped because a destructor must not throw. The folder goes first; the members
  // restore the variables after this body.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PluginFixture::WriteConfig(const std::vector<PluginListing>& plugins) const {
  WriteConfigText(ConfigText(plugins));
}

void PluginFixture::WriteConfigText(std::string_view text) const {
  // Binary mode writes the text byte for byte, without newline translation, and truncation
  // replaces an earlier configuration.
  std::ofstream out(ConfigFile(), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void PluginFixture::RemoveConfig() const {
  std::error_code ignored;
  std::filesystem::remove(ConfigFile(), ignored);
}

std::filesystem::path PluginFixture::ConfigFile() const { return folder_ / "Dll_Info_Config.xml"; }

std::filesystem::path DoublePluginBase() {
  // The address of this function identifies the module it is linked into, so the result does not
  // depend on the working directory.
  const common::KString ownFolder = common::ModuleDirectoryOf(reinterpret_cast<const void*>(&DoublePluginBase));
  return std::filesystem::path(ownFolder) / "test-plugins";
}

std::string DoubleLibraryPath(std::string_view file) {
  const std::filesystem::path base = DoublePluginBase();
  return common::ToAnsi(common::FromUtf8(Utf8Of(base))) + "/Plugins/" + std::string(file);
}

std::string DoubleLibraryFile(std::string_view file) {
  return common::PlatformLibraryFileName(DoubleLibraryPath(file));
}

bool IsDoubleLoaded(std::string_view file) {
  return WithLoaded(file, [](common::LibraryHandle) {});
}

std::unique_ptr<EncoderDoubleStats> ReadDoubleStats(std::string_view file) {
  std::unique_ptr<EncoderDoubleStats> stats;
  WithLoaded(file, [&](common::LibraryHandle library) {
    auto getStats = reinterpret_cast<EncoderDoubleGetStatsFn>(common::FindExport(library, kGetStatsExport));
    // The result stays null both for a library that is not loaded and for one without the export,
    // such as kNoGetEncodersDouble.
    if (!getStats) return;
    stats = std::make_unique<EncoderDoubleStats>();
    getStats(stats.get());
  });
  return stats;
}

void ResetDoubleStats(std::string_view file) {
  WithLoaded(file, [](common::LibraryHandle library) {
    auto reset = reinterpret_cast<EncoderDoubleResetFn>(common::FindExport(library, kResetExport));
    if (reset) reset();
  });
}

void ResetAllDoubleStats() {
  for (const char* file : kObservableDoubles) ResetDoubleStats(file);
}

std::string DoubleNameOf(const EncoderInfo& info) {
  const std::string_view field(reinterpret_cast<const char*>(&info) + kRecordNameOffset, kRecordNameCapacity);
  // Without a NUL, find gives npos and the whole 64-byte field is taken, so reading stays inside
  // the record.
  return std::string(field.substr(0, field.find('\0')));
}

int DoubleRecordNumberOf(const EncoderInfo& info) {
  return reinterpret_cast<const uint8_t*>(&info)[kRecordNumberOffset];
}

void SetHoldBack(SettingsHead& head, int32_t k) {
  // Must be set before the encoder is created, since the double reads K only then.
  std::memcpy(reinterpret_cast<uint8_t*>(&head) + kHoldBackHeadOffset, &k, sizeof k);
}

int64_t InputTimeOf(const SampleRecord& packet) {
  if (!packet.data.payload || packet.data.length < static_cast<int32_t>(sizeof(int64_t))) {
    // The smallest int64 marks a packet without a full 8-byte payload.
    return std::numeric_limits<int64_t>::min();
  }
  int64_t time;
  std::memcpy(&time, packet.data.payload, sizeof time);
  return time;
}

}  // namespace kelvo::test
