#include "container_output.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace broker::mux {

int OpenContainerOutput(AVIOContext** output, const std::string& path) {
  // Always a file: a name such as "pipe:1.mkv" or "tcp:x.mkv" must not pick
  // another of libavformat's protocols.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int result = avio_open2(output, ("file:" + path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  return result;
}

void CloseContainerOutput(AVIOContext** output) noexcept {
  if (*output) avio_closep(output);
}

}  // namespace broker::mux
