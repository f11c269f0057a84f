// Linux: the DRM render and card devices of the kernel name their PCI
// vendor in sysfs; NVIDIA's own driver adds /dev/nvidia0.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gpu_caps.h"

namespace gpucaps {

std::vector<uint32_t> ProbeAdapterVendors() {
  std::vector<uint32_t> vendors;
  std::error_code error;
  const std::filesystem::path drm("/sys/class/drm");
  for (const auto& entry : std::filesystem::directory_iterator(drm, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) != 0) continue;  // one node per adapter
    std::ifstream vendorFile(entry.path() / "device" / "vendor");
    std::string text;
    if (!(vendorFile >> text)) continue;
    char* end = nullptr;
    const unsigned long vendor = std::strtoul(text.c_str(), &end, 16);
    if (end != text.c_str()) vendors.push_back(static_cast<uint32_t>(vendor));
  }
  return vendors;
}

bool HasNvidiaDeviceNodes() {
  std::error_code error;
  return std::filesystem::exists("/dev/nvidia0", error) && std::filesystem::exists("/dev/nvidiactl", error);
}

}  // namespace gpucaps
