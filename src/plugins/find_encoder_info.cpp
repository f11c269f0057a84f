#include "plugins/find_encoder_info.h"

#include "adapters/component_library.h"
#include "platform/com_thread.h"
#include "plugins/encoder_lookup.h"

namespace kelvo::plugins {

// COM stays initialised on this thread: the lookup never balances it.
const EncoderInfo* FindEncoderInfo(uint32_t fourcc) noexcept {
  platform::InitializeCom();
  return LookUpEncoder(adapters::FindComponentLibrary(), fourcc);
}

}  // namespace kelvo::plugins
