// Placeholder until the configuration list lands: the class is not there.
#include "broker_classes.h"

namespace broker {
HRESULT CreateEncoderConfigList(const GUID&, void** out) noexcept {
  *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
}  // namespace broker
