/*
 * Runs GStreamer's discoverer on a file and turns the H:MM:SS.fraction of its Duration line into
 * seconds, so 0:01:02.5 gives 62.5; without that line, -1.
 */
#include "gst_player.h"

#include <regex>

#include "probe.h"

namespace muxer_test {

double DiscoveredDuration(const std::filesystem::path& file) {
  const std::string report = RunCommand("gst-discoverer-1.0 " + ShellQuote(file.string()) + " 2>/dev/null");
  std::smatch match;
  static const std::regex kDuration(R"(Duration: (\d+):(\d+):(\d+\.\d+))");
  if (!std::regex_search(report, match, kDuration)) return -1.0;
  return std::stod(match[1]) * 3600 + std::stod(match[2]) * 60 + std::stod(match[3]);
}

}  // namespace muxer_test
