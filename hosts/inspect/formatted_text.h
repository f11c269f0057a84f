// printf-style text as a string, for the reports both front ends print.
#pragma once

#include <string>

namespace kelvo::inspect {

// The whole text, however long.
__attribute__((format(printf, 1, 2))) std::string Formatted(const char* format, ...);

}  // namespace kelvo::inspect
