// The classes that the component library ObjBroker makes. Each creator
// answers like QueryInterface on a new object: S_OK with *out holding the
// caller's one reference, or a failure code with *out null.
#pragma once

#include "kelvo/com_types.h"

namespace broker {

HRESULT CreateEncoderConfigList(const GUID& iid, void** out) noexcept;
HRESULT CreateMuxerFactory(const GUID& iid, void** out) noexcept;

}  // namespace broker
