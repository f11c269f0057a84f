/*
 * Loads the capability library and calls its probe anew on each query; a 0 may also be the probe's
 * own answer.
 */
#include "adapters/gpu_capabilities.h"

#include "common/dynamic_library.h"

namespace kelvo::adapters {

namespace {
extern "C" typedef int32_t (*AutoGetGpuCapsFn)(void);
}

int32_t QueryGpuCapabilities() noexcept {
  common::LibraryHandle library = common::LoadLibraryByName(KELVO_TEXT("qvCUDA.dll"));
  if (!library) return 0;
  auto probe = reinterpret_cast<AutoGetGpuCapsFn>(common::FindExport(library, "AutoGetGpuCaps"));
  return probe ? probe() : 0;
}

}  // namespace kelvo::adapters
