#include "hardware_candidates.h"

#include "kelvo/identifiers.h"

namespace kelvo::encoders {
namespace {

using fourcc::kAAVC;
using fourcc::kCAMF;
using fourcc::kE264;
using fourcc::kIntelH264;
using fourcc::kIXBX;
using fourcc::kNvidiaH264;

constexpr HardwareCandidate kNvenc{"h264_nvenc", AV_HWDEVICE_TYPE_NONE, AV_PIX_FMT_YUV420P};
constexpr HardwareCandidate kQsv{"h264_qsv", AV_HWDEVICE_TYPE_NONE, AV_PIX_FMT_NV12};
constexpr HardwareCandidate kVaapi{"h264_vaapi", AV_HWDEVICE_TYPE_VAAPI, AV_PIX_FMT_NV12};
constexpr HardwareCandidate kAmf{"h264_amf", AV_HWDEVICE_TYPE_NONE, AV_PIX_FMT_YUV420P};
constexpr HardwareCandidate kV4l2{"h264_v4l2m2m", AV_HWDEVICE_TYPE_NONE, AV_PIX_FMT_YUV420P};

// N264: the CUDA-class GPU encoder. I264 and IXBX: the integrated-GPU
// encoder, through its own session first, then through VA-API. CAMF and
// AAVC: the AMF encoder where libavcodec has it, else VA-API, which is how
// those GPUs encode on Linux. E264: whatever VA-API device the machine has,
// then a V4L2 memory-to-memory encoder as found on embedded boards.
constexpr HardwareCandidate kForN264[] = {kNvenc};
constexpr HardwareCandidate kForI264[] = {kQsv, kVaapi};
constexpr HardwareCandidate kForAmf[] = {kAmf, kVaapi};
constexpr HardwareCandidate kForE264[] = {kVaapi, kV4l2};

}  // namespace

std::span<const HardwareCandidate> CandidatesFor(uint32_t code) noexcept {
  if (code == kNvidiaH264) return kForN264;
  if (code == kIntelH264 || code == kIXBX) return kForI264;
  if (code == kCAMF || code == kAAVC) return kForAmf;
  if (code == kE264) return kForE264;
  return {};
}

}  // namespace kelvo::encoders
