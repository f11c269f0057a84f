// UTF-8 text of the command line as the UTF-16 that crosses the engine's interface.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::record {

// Invalid sequences become U+FFFD.
std::u16string ToUtf16(std::string_view utf8);

}  // namespace kelvo::record
