#include "av_handles.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kelvo::encoders {

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof(text));
  return text;
}

}  // namespace kelvo::encoders
