/*
 * Builds one log record as a single string, so that it can be written in one piece: a fixed
 * prefix, then the message with its line breaks flattened, then a newline.
 */
#include "log_line.h"

#include <algorithm>
#include <cstdio>

namespace qvlog {

std::string BuildLine(const LocalTime& time, uint32_t threadId, std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);

  char prefix[128];  // room for any int values
  const int length =
      std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%lu] ", time.year, time.month, time.day,
                    time.hour, time.minute, time.second, time.millisecond, static_cast<unsigned long>(threadId));
  std::string line;
  line.reserve(sizeof prefix + message.size() + 1);
  // snprintf returns the length it wanted, which may exceed the buffer, hence the limit.
  if (length > 0) line.append(prefix, std::min(static_cast<size_t>(length), sizeof prefix - 1));

  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    // Only the CR is skipped; the LF after it becomes the space, so "a\r\nb" gives "a b".
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;  // CR LF is one break
    line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  }
  line.push_back('\n');
  return line;
}

}  // namespace qvlog
