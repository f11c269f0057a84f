// Which video encoders the engine's configuration offers, read before the
// recording starts so that an encoder code no plug-in has is refused at
// once rather than giving a file without video. The configuration is read
// as the engine reads it: Dll_Info_Config.xml in the folder the log service
// names, the same element rules, and only plug-ins whose library is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_options.h"

namespace kelvo::record {

struct ConfiguredEncoders {
  std::string file;             // the configuration file read
  std::vector<uint32_t> codes;  // in file order, each once
  std::string error;            // why the file could not be read, if it could not
};

// The codes that the configuration file lists for plug-in libraries that
// exist in pluginFolder (a library "Name.dll" is the file libName.so on
// POSIX). The file is read with pugixml on POSIX and with the system's
// XmlLite on Windows, as the broker reads it.
ConfiguredEncoders ReadConfiguredEncoders(const std::string& configFile, const std::string& pluginFolder);

// The broker's rules for the file's entries, which both readers apply: a
// bare file name that stays inside the plug-in folder; exactly four
// printable ASCII characters (a space counts) for a code; each code once.
bool IsPlainPluginFileName(std::string_view name);
std::optional<uint32_t> ParseEncoderCode(std::string_view text);
void AddOffered(ConfiguredEncoders& offered, uint32_t code);

// Why the recording's video encoder cannot be had, or nothing when it can.
// Codes that the engine maps itself are taken when their target is there:
// 'HWEC' and the push codes 'VT64' and 'VTHW' end at 'C264' where no
// hardware answers; 'UREG' (pass-through) needs no encoder.
std::optional<std::string> UnofferedVideoEncoder(uint32_t code, const ConfiguredEncoders& offered);

// The configuration of the engine beside this program: its log service
// names the configuration folder and the plug-in base folder.
ConfiguredEncoders ReadEngineConfiguration();

// The recording's video encoder against the engine's configuration; nothing
// when the options record no video.
std::optional<std::string> VideoEncoderProblem(const RecordOptions& options);

}  // namespace kelvo::record
