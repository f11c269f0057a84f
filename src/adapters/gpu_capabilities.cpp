#include "adapters/gpu_capabilities.h"

#include "common/dynamic_library.h"

namespace kelvo::platform {

namespace {
extern "C" typedef int32_t (*AutoGetGpuCapsFn)(void);
}

int32_t QueryGpuCapabilities() noexcept {
  LibraryHandle library = LoadLibraryByName(KELVO_TEXT("qvCUDA.dll"));
  if (!library) return 0;
  auto probe = reinterpret_cast<AutoGetGpuCapsFn>(FindExport(library, "AutoGetGpuCaps"));
  return probe ? probe() : 0;
}

}  // namespace kelvo::platform
