// Encoder plug-in doubles and the configuration that makes them visible to
// the real lookup (target kelvo_plugin_fixture; link it and the doubles and
// ObjBroker are built first).
//
// THE DOUBLES are real shared libraries in <bin>/test-plugins/Plugins/ (not
// <bin>/Plugins/, which holds the real encoders). Use the names below in a
// configuration; the loader maps "Name.dll" to "libName.so" on POSIX.
//
//   kHeaderPairDouble     encodes; GetHeaderPair gives kDoubleSps and kDoublePps,
//                         GetHeader gives kDoubleSingleHeader (must stay unused)
//   kHalfPairDouble       encodes; GetHeaderPair gives kDoubleSps and an empty second
//                         blob (length 0, pointer set); GetHeader as above
//   kSingleHeaderDouble   encodes; GetHeader only
//   kNoHeaderDouble       encodes; no header functions
//   kCreateFailsDouble    every CreateEncoder returns null
//   kDuplicateKeyDouble   encodes; its table lists every key twice
//   kNullTableDouble      GetEncoders returns null
//   kPcmDouble            no EncodeSample; offers only kDoubleAudioKeys ('AAC ', 'PCM ')
//   kNoGetEncodersDouble  no GetEncoders export at all
//   kMissingDouble        a name that no library in the folder has
//
// Every other double with a table offers each key of kDoubleKeys (C264,
// the hardware codes, VTHW, H264, 'AAC ', 'PCM ', ...); none offers
// kKeyNobodyOffers.
// Its records name the library (DoubleNameOf) and the occurrence of the key
// in the table (DoubleRecordNumberOf: 1, or 2 for the duplicate's second).
//
// ENCODING: a handle holds back K inputs: EncodeSample(input) returns a
// packet only once more than K inputs are pending, and then the oldest one;
// EncodeSample(null) returns the oldest pending one or no packet. A packet's
// payload is 8 bytes, the int64 presentation time of the input it stands for
// (InputTimeOf); its times, duration and media type are the input's; extra
// is 0 for video and, for audio, input bytes / (2 * channels). K comes from
// the settings head offset 20 (SetHoldBack) and is 0 by default. Audio is
// told by a non-zero audio FOURCC in the parameter block; channels are its
// second audio value.
//
// OBSERVATION: ReadDoubleStats(name) copies the double's EncoderDoubleStats
// (encoder_double_api.h): creates with their FOURCCs and the last parameter
// block, encodes with input times, drains, packets, destroys, live handles,
// header calls, GetEncoders calls and contract misuse. It is null while the
// library is not loaded (the lookup loads it; libraries stay loaded).
// ResetDoubleStats / ResetAllDoubleStats start the counting afresh. Reading
// never loads a library, so it does not change what a lookup sees.
//
// CONFIGURATION: a PluginFixture makes a fresh temporary configuration
// folder, points KELVO_CONFIG_DIR at it and KELVO_PLUGIN_BASE_DIR at
// <bin>/test-plugins, writes "Dll_Info_Config.xml" when given listings, and
// restores both variables and removes the folder when it goes.
//
//   kelvo::test::PluginFixture plugins({{kNoHeaderDouble, {"C264"}},
//                                       {kHeaderPairDouble, {"C264", "E264"}}});
//   const EncoderInfo* info = kelvo::plugins::FindEncoderInfo(fourcc::kSoftwareH264);
//   // DoubleNameOf(*info) == "KelvoEncHeaderPair": the later library wins
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder_double_api.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/records.h"
#include "support/test_environment.h"

namespace kelvo::test {

inline constexpr char kHeaderPairDouble[] = "KelvoEncHeaderPair.dll";
inline constexpr char kHalfPairDouble[] = "KelvoEncHalfPair.dll";
inline constexpr char kSingleHeaderDouble[] = "KelvoEncSingleHeader.dll";
inline constexpr char kNoHeaderDouble[] = "KelvoEncNoHeader.dll";
inline constexpr char kCreateFailsDouble[] = "KelvoEncCreateFails.dll";
inline constexpr char kDuplicateKeyDouble[] = "KelvoEncDuplicateKey.dll";
inline constexpr char kNullTableDouble[] = "KelvoEncNullTable.dll";
inline constexpr char kPcmDouble[] = "KelvoEncPcm.dll";
inline constexpr char kNoGetEncodersDouble[] = "KelvoEncNoGetEncoders.dll";
inline constexpr char kMissingDouble[] = "KelvoEncMissing.dll";

// The doubles that have the observation exports.
inline constexpr const char* kObservableDoubles[] = {
    kHeaderPairDouble,  kHalfPairDouble,     kSingleHeaderDouble, kNoHeaderDouble,
    kCreateFailsDouble, kDuplicateKeyDouble, kNullTableDouble,    kPcmDouble,
};

// One <Plugin> element: its file attribute (written as given, XML-escaped)
// and the fourcc attributes of its <Encoder> children, e.g. "AAC ".
struct PluginListing {
  std::string file;
  std::vector<std::string> fourccs;
};

// The text of a configuration file listing these plug-ins in this order.
std::string ConfigText(const std::vector<PluginListing>& plugins);

class PluginFixture {
 public:
  // A fresh, empty configuration folder: no configuration file yet.
  PluginFixture();
  explicit PluginFixture(const std::vector<PluginListing>& plugins);
  // Keeps PluginFixture f({{kPcmDouble, {"PCM "}}}) unambiguous.
  explicit PluginFixture(std::initializer_list<PluginListing> plugins)
      : PluginFixture(std::vector<PluginListing>(plugins)) {}
  ~PluginFixture();
  PluginFixture(const PluginFixture&) = delete;
  PluginFixture& operator=(const PluginFixture&) = delete;

  void WriteConfig(const std::vector<PluginListing>& plugins) const;
  void WriteConfigText(std::string_view text) const;
  void RemoveConfig() const;

  const std::filesystem::path& ConfigFolder() const { return folder_; }
  std::filesystem::path ConfigFile() const;

 private:
  std::filesystem::path folder_;
  ScopedEnvironment configDir_;
  ScopedEnvironment pluginBase_;
};

// <bin>/test-plugins: the plug-in base folder of the doubles.
std::filesystem::path DoublePluginBase();
// The ANSI library path that the lookup builds and logs for a file name:
// base folder + "/Plugins/" + name.
std::string DoubleLibraryPath(std::string_view file);
// The file that the platform loader opens for that path ("libName.so" on POSIX).
std::string DoubleLibraryFile(std::string_view file);

// Whether the library is loaded in this process right now.
bool IsDoubleLoaded(std::string_view file);
// Null while the library is not loaded.
std::unique_ptr<EncoderDoubleStats> ReadDoubleStats(std::string_view file);
void ResetDoubleStats(std::string_view file);
void ResetAllDoubleStats();

// The library name written into a double's record, and the occurrence of
// the record's key in its table (1 first, 2 second).
std::string DoubleNameOf(const EncoderInfo& info);
int DoubleRecordNumberOf(const EncoderInfo& info);

// Asks the doubles created from this head to hold back k inputs.
void SetHoldBack(SettingsHead& head, int32_t k);
// The input presentation time that a double's packet stands for.
int64_t InputTimeOf(const SampleRecord& packet);

// The system name without ".dll": "KelvoEncPcm.dll" -> "KelvoEncPcm".

}  // namespace kelvo::test
