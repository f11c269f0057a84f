// A host stream as the engine takes it: the IUnknown of its capture stream
// interface, one more reference shared with the caller.
#pragma once

#include "host_ref.h"
#include "kelvo/interfaces.h"

namespace kelvo::record {

template <typename Stream>
host::Ref<IUnknown> AsUnknown(const host::Ref<Stream>& stream) {
  return host::Ref<IUnknown>::Share(static_cast<ICaptureStreamEx*>(stream.Get()));
}

}  // namespace kelvo::record
