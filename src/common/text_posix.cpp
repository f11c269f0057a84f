// The "ANSI code page" of POSIX systems is UTF-8.
#include "common/text.h"

namespace kelvo::common {

std::string ToAnsi(KStringView text) { return ToUtf8(text); }
KString FromAnsi(std::string_view text) { return FromUtf8(text); }

}  // namespace kelvo::common
