// libx264's messages, which it hands to a callback of each encoder
// (x264_param_t::pf_log), as lines of the log service tagged "[x264]".
#pragma once

#include <cstdarg>

namespace kelvo::outside {

// For pf_log: every message up to the encoder's i_log_level, marked with its severity.
void X264LogToService(void* unused, int level, const char* format, va_list arguments);

}  // namespace kelvo::outside
