// The reference that converted pictures are compared with: libswscale's own
// output (bilinear, to planar YUV 4:2:0) on POSIX; on Windows, where it is
// not at hand, the same results as the Linux run stored them. Every result
// is kept under a key made from its input, so the Linux run also checks
// that the stored results exist and still agree with libswscale.
#pragma once

#include <cstdint>
#include <string>

#include "host_picture.h"

namespace kelvo::test {

// The picture converted and scaled to width x height. On a failure (no
// stored result, a stored result that disagrees) the current test fails
// with a message that says how to renew the stored results.
Yuv420 ReferenceConversion(const HostPicture& input, int32_t width, int32_t height);

// File of the stored results next to the test programs.
inline constexpr const char* kReferenceStoreFile = "reference_conversions.bin";
// Set to a path, the POSIX run writes every result it computes there.
inline constexpr const char* kReferenceRecordVariable = "KELVO_RECORD_REFERENCE";

}  // namespace kelvo::test
