// The GPU capability library answers by the adapters it finds, lets
// KELVO_GPU_CAPS override the probe, and is found by the engine's loader.
#include <gtest/gtest.h>

#include "adapters/gpu_capabilities.h"
#include "gpu_caps.h"
#include "support/test_environment.h"

using namespace gpucaps;

TEST(GpuCaps, VendorsMapToCodesInPreferenceOrder) {
  const struct {
    std::vector<uint32_t> vendors;
    int32_t code;
  } cases[] = {
      {{}, kNone},
      {{0x1AF4}, kNone},  // a virtual display adapter
      {{kVendorIntel}, kIntel},
      {{kVendorAmd}, kAmd},
      {{kVendorAmd, kVendorIntel}, kIntel},
      {{kVendorIntel, kVendorNvidia}, kNvidia},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeForVendors(c.vendors), c.code);
}

TEST(GpuCaps, TheEngineReachesTheLibraryAndItsOverride) {
  kelvo::test::SetEnvironment("KELVO_GPU_CAPS", std::string("5"));
  EXPECT_EQ(kelvo::adapters::QueryGpuCapabilities(), 5);
  kelvo::test::SetEnvironment("KELVO_GPU_CAPS", std::string("2"));
  EXPECT_EQ(kelvo::adapters::QueryGpuCapabilities(), 2);
  kelvo::test::SetEnvironment("KELVO_GPU_CAPS", std::string("not a number"));
  const int32_t probed = kelvo::adapters::QueryGpuCapabilities();
  EXPECT_EQ(probed, ProbeMachine()) << "an override that is not a number is ignored";
  kelvo::test::SetEnvironment("KELVO_GPU_CAPS", std::nullopt);
}
