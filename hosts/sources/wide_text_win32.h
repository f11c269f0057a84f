// UTF-8 and UTF-16 for the Windows sources: device names and ids come as
// wide strings, the host's options and messages are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::host {

std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);

}  // namespace kelvo::host
