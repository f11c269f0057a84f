// UTF-16 text of the system's interfaces and its conversion to and from the
// "ANSI code page" (the system code page on Windows, UTF-8 on POSIX).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kelvo/com_types.h"

namespace kelvo::common {

using KString = std::basic_string<KelvoChar>;
using KStringView = std::basic_string_view<KelvoChar>;

// Length in code units before the terminator; 0 for null.
size_t TextLength(const KelvoChar* text) noexcept;

// Conversions never throw; characters that cannot be represented are
// dropped (no replacement character), as the ANSI conversion does.
std::string ToAnsi(KStringView text);
KString FromAnsi(std::string_view text);

// UTF-8 <-> UTF-16, the same on every platform (the log emits UTF-8).
std::string ToUtf8(KStringView text);
KString FromUtf8(std::string_view text);

}  // namespace kelvo::common
