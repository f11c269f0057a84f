// Windows build: there is no container writer (libavformat) for this
// platform here, so the muxer factory class is not available.
#include "broker_classes.h"
#include "platform/log_service.h"

namespace broker {

HRESULT CreateMuxerFactory(const GUID&, void** out) noexcept {
  if (out) *out = nullptr;
  kelvo::platform::Log(KELVO_TEXT(
      "[CMuxerFactory] Error!!! no container writer in the Windows build; the muxer factory is not available"));
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace broker
