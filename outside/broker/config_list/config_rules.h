// What the configuration file may say: plug-in file names that stay inside
// the plug-in folder, and FOURCC codes of exactly four characters.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"

namespace broker {

// The longest plug-in file name, in UTF-16 units, that a configuration
// entry holds with its terminator.
inline constexpr size_t kMaxPluginFileNameLength = 259;

// A bare file name such as "C264Encoder.dll": not empty, at most 259 units,
// no '/', '\\' or ':' (so neither a folder, an absolute path, a drive nor an
// alternate stream), not "." and without "..".
bool IsPlainFileName(kelvo::common::KStringView name) noexcept;

// "AAC " -> the FOURCC whose lowest byte is 'A'; nullopt unless the text is
// exactly four printable ASCII characters (spaces count).
std::optional<uint32_t> ParseFourcc(kelvo::common::KStringView text) noexcept;

}  // namespace broker
