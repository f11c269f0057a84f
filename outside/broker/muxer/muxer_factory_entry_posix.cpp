// ObjBroker's creator of the muxer factory class.
#include <new>

#include "broker_classes.h"
#include "com/com_ptr.h"
#include "muxer_factory.h"

namespace broker {

HRESULT CreateMuxerFactory(const GUID& iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto factory = kelvo::ComPtr<mux::CMuxerFactory>::Adopt(new (std::nothrow) mux::CMuxerFactory());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

}  // namespace broker
