// qvCUDA, the GPU capability library: AutoGetGpuCaps probes the machine
// and answers which hardware H.264 encoder family it has.
#pragma once

#include <cstdint>
#include <vector>

namespace gpucaps {

// Capability codes of the engine's table.
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kNvidia = 1;
inline constexpr int32_t kIntel = 3;
inline constexpr int32_t kAmd = 5;

// PCI vendor ids as the system reports them.
inline constexpr uint32_t kVendorNvidia = 0x10DE;
inline constexpr uint32_t kVendorIntel = 0x8086;
inline constexpr uint32_t kVendorAmd = 0x1002;

// The code for the first adapter whose vendor has a hardware encoder
// family; NVIDIA before Intel before AMD when several are present.
int32_t CodeForVendors(const std::vector<uint32_t>& vendors) noexcept;

// The vendor ids of the machine's display adapters (platform-specific).
std::vector<uint32_t> ProbeAdapterVendors();

// Whether the machine has NVIDIA's device nodes without a DRM adapter
// (the proprietary driver without its DRM module).
bool HasNvidiaDeviceNodes();

// The code for this machine: its adapters and NVIDIA's device nodes.
int32_t ProbeMachine();

}  // namespace gpucaps
