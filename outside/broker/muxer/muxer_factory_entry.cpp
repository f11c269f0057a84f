// Placeholder until the muxers land: the class is not there.
#include "broker_classes.h"

namespace broker {
HRESULT CreateMuxerFactory(const GUID&, void** out) noexcept {
  *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
}  // namespace broker
