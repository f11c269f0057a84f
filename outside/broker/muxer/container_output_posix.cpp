#include "container_output.h"

namespace broker::mux {

int OpenContainerOutput(AVIOContext** output, const std::string& path) {
  return avio_open2(output, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
}

void CloseContainerOutput(AVIOContext** output) noexcept {
  if (*output) avio_closep(output);
}

}  // namespace broker::mux
