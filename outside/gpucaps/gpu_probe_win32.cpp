// Windows: the hardware adapters that DXGI enumerates, without the
// software rasteriser.
#include <windows.h>
#include <dxgi.h>

#include "gpu_caps.h"

namespace gpucaps {

std::vector<uint32_t> ProbeAdapterVendors() {
  std::vector<uint32_t> vendors;
  IDXGIFactory1* factory = nullptr;
  // Without a factory the list stays empty, which CodeForVendors answers with kNone.
  if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))) || !factory) {
    return vendors;
  }
  IDXGIAdapter1* adapter = nullptr;
  for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
    DXGI_ADAPTER_DESC1 description{};
    if (SUCCEEDED(adapter->GetDesc1(&description)) && !(description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)) {
      vendors.push_back(description.VendorId);
    }
    // Each enumerated adapter carries its own reference, given back whether or not its vendor was
    // recorded.
    adapter->Release();
  }
  factory->Release();
  return vendors;
}

// Device nodes are a POSIX matter; here ProbeMachine relies on the DXGI adapters alone.
bool HasNvidiaDeviceNodes() { return false; }

}  // namespace gpucaps
