// ObjBroker's creator of the muxer factory class.
#include <new>

#include "broker_classes.h"
#include "common/com_ptr.h"
#include "libav_log_route.h"
#include "muxer_factory.h"

namespace broker {

HRESULT CreateMuxerFactory(const GUID& iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // libavformat's messages about the files go to the log, not to the host's terminal.
  kelvo::outside::RouteLibavLog();
  auto factory = kelvo::ComPtr<mux::CMuxerFactory>::Adopt(new (std::nothrow) mux::CMuxerFactory());
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

}  // namespace broker
