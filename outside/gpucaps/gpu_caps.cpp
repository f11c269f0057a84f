/*
 * Answers with one capability code for the machine. A valid environment override wins outright;
 * otherwise the adapters' vendor ids and NVIDIA's device nodes are put in one list, from which the
 * code is chosen by fixed precedence.
 */
#include "gpu_caps.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "qv_log.h"

namespace gpucaps {

// The order of the tests decides, not that of the list: {0x8086, 0x10DE} gives kNvidia. Repeated
// or unknown vendors change nothing.
int32_t CodeForVendors(const std::vector<uint32_t>& vendors) noexcept {
  const auto has = [&](uint32_t vendor) { return std::find(vendors.begin(), vendors.end(), vendor) != vendors.end(); };
  if (has(kVendorNvidia)) return kNvidia;
  if (has(kVendorIntel)) return kIntel;
  if (has(kVendorAmd)) return kAmd;
  return kNone;
}

int32_t ProbeMachine() {
  std::vector<uint32_t> vendors = ProbeAdapterVendors();
  if (HasNvidiaDeviceNodes()) vendors.push_back(kVendorNvidia);
  return CodeForVendors(vendors);
}

namespace {

// KELVO_GPU_CAPS=<integer> replaces the probe (tests and machines whose
// probe is wrong).
bool OverrideFromEnvironment(int32_t* code) {
  const char* text = std::getenv("KELVO_GPU_CAPS");
  if (!text || !*text) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Text after the number rejects the whole value: "3" is taken, "3x" falls back to the probe.
  if (*end != '\0') return false;
  *code = static_cast<int32_t>(value);
  return true;
}

}  // namespace

}  // namespace gpucaps

extern "C" int32_t AutoGetGpuCaps(void) {
  int32_t code = gpucaps::kNone;
  if (gpucaps::OverrideFromEnvironment(&code)) {
    QvLog_Write(KELVO_TEXT("[qvCUDA]AutoGetGpuCaps code:%d (KELVO_GPU_CAPS)"), code);
    return code;
  }
  // No exception may leave through the C interface.
  try {
    code = gpucaps::ProbeMachine();
  } catch (...) {
    code = gpucaps::kNone;  // a probe that cannot read the machine finds nothing
  }
  QvLog_Write(KELVO_TEXT("[qvCUDA]AutoGetGpuCaps code:%d"), code);
  return code;
}
