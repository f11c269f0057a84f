// Windows: the results that the Linux run of libswscale stored.
#include <gtest/gtest.h>

#include "reference_conversion.h"
#include "reference_store.h"

namespace kelvo::test {

// The key covers the input's bytes as well as the sizes, so a test picture must be generated bit
// for bit as in the recording run to be found.
Yuv420 ReferenceConversion(const HostPicture& input, int32_t width, int32_t height) {
  const std::optional<Yuv420> stored = ReferenceStore::Shared().Find(ReferenceKey(input, width, height));
  if (!stored) {
    ADD_FAILURE() << "no stored reference (" << kReferenceStoreFile << " in the working folder) for format "
                  << input.pixelFormat << " " << input.width << "x" << input.height << " to " << width << "x" << height
                  << "; renew the file on Linux with the build target update_reference_conversions";
    // The non-fatal failure is followed by an empty picture, which callers must tolerate.
    return {};
  }
  return *stored;
}

}  // namespace kelvo::test
