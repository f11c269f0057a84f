// The names of the parts of a split recording: "<name>-000<.ext>",
// "<name>-001<.ext>"... beside the output path, the number before the
// extension (after the last dot of the file name), so that each part keeps
// the container's extension.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kelvo {

inline std::string SegmentPath(std::string_view outputPath, int part) {
  const size_t nameStart = outputPath.find_last_of("/\\");
  const size_t dot = outputPath.rfind('.');
  const bool hasExtension =
      dot != std::string_view::npos && dot > 0 && (nameStart == std::string_view::npos || dot > nameStart + 1);
  const size_t cut = hasExtension ? dot : outputPath.size();
  char number[16];
  std::snprintf(number, sizeof number, "-%03d", part);
  return std::string(outputPath.substr(0, cut)) + number + std::string(outputPath.substr(cut));
}

}  // namespace kelvo
