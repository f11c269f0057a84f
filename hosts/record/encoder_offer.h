// Which video encoders the engine's configuration offers, read before the
// recording starts so that an encoder code no plug-in has is refused at
// once rather than giving a file without video. The configuration is read
// as the engine reads it: Dll_Info_Config.xml in the folder the log service
// names, the same element rules, and only plug-ins whose library is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record_options.h"

namespace kelvo::record {

struct ConfiguredEncoders {
  std::string file;             // the configuration file read
  std::vector<uint32_t> codes;  // in file order, each once
  std::string error;            // why the file could not be read, if it could not
  bool unread = false;          // this build has no reader for the file; nothing is known
};

// The codes that the configuration file lists for plug-in libraries that
// exist in pluginFolder (a library "Name.dll" is the file libName.so on POSIX).
ConfiguredEncoders ReadConfiguredEncoders(const std::string& configFile, const std::string& pluginFolder);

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
