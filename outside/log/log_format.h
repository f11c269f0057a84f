// The printf-style formatter of the log: UTF-16 format and arguments in,
// UTF-8 text out.
#pragma once

#include <cstdarg>
#include <string>

#include "kelvo/com_types.h"

namespace qvlog {

// Renders the format with the arguments that follow it in the caller's
// list. Conversions: d i u o x X with lengths hh h l ll z j t; f F e E g G
// a A with l (ignored) or L (long double); c s (narrow, in the ANSI code
// page, also with h) and lc ls (UTF-16); p; %%. Flags "-+ #0", width and
// precision, either of them may be "*".
//
// Width counts characters (code points) of the output. The precision of %s
// counts bytes, so "%.*s" may name an unterminated buffer; the precision of
// %ls counts characters. A null string prints "(null)". A conversion that
// is unknown, or a length that does not fit it, is copied literally and
// reads no argument. Width and precision are capped at 4096 so that one
// call cannot allocate without bound. A null format gives "".
//
// Reads a copy of the list: the caller's list does not move on and stays
// the caller's to va_end. Throws only std::bad_alloc.
std::string FormatUtf8(const KelvoChar* format, va_list args);

}  // namespace qvlog
