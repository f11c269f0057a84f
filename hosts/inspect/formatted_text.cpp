/*
 * Formats in two passes: the first only measures, so that the string has its full size before the
 * second writes.
 */
#include "formatted_text.h"

#include <cstdarg>
#include <cstdio>

namespace kelvo::inspect {

std::string Formatted(const char* format, ...) {
  va_list values;
  va_start(values, format);
  va_list measure;
  // vsnprintf uses up the list it is given, so measuring takes a copy and leaves the original for
  // writing.
  va_copy(measure, values);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, values);
  va_end(values);
  return text;
}

}  // namespace kelvo::inspect
