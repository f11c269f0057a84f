// The way to the GPU capability library, qvCUDA, loaded from the engine's
// own directory and never unloaded.
#pragma once

#include <cstdint>

namespace kelvo::adapters {

// The library's capability code, or 0 when the library or its export is
// missing.
int32_t QueryGpuCapabilities() noexcept;

}  // namespace kelvo::adapters
