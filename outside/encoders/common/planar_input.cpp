/*
 * Decides whether a frame record can be handed to an encoder of a fixed size. CheckPlanarInput
 * returns the first fault it meets, in the order kind, size, planes, and AcceptPlanarInput turns
 * that into a yes or no, writing a log line for each refusal.
 */
#include "planar_input.h"

#include "kelvo/identifiers.h"
#include "qv_log.h"

namespace kelvo::encoders {

PlanarInputFault CheckPlanarInput(const FrameRecord& frame, int32_t width, int32_t height) noexcept {
  if (frame.formatKind != kFormatKindPlanar) return PlanarInputFault::kNotPlanar;
  const PlanarView& p = frame.planar;
  if (p.width != width || p.height != height) return PlanarInputFault::kSizeMismatch;
  // Rounded up so that an odd width keeps its last chroma sample: 5 pixels need 3.
  const int32_t chromaWidth = (width + 1) / 2;
  if (p.planes[0] == nullptr || p.planes[1] == nullptr || p.planes[2] == nullptr) return PlanarInputFault::kBadPlanes;
  // Strides are signed, so a negative one (a bottom-up picture) is refused here too.
  if (p.strides[0] < width || p.strides[1] < chromaWidth || p.strides[2] < chromaWidth) {
    return PlanarInputFault::kBadPlanes;
  }
  return PlanarInputFault::kNone;
}

const char* DescribeFault(PlanarInputFault fault) noexcept {
  switch (fault) {
    case PlanarInputFault::kNone:
      return "none";
    case PlanarInputFault::kNotPlanar:
      return "not a planar YUV frame";
    case PlanarInputFault::kSizeMismatch:
      return "size differs from the encoder's";
    case PlanarInputFault::kBadPlanes:
      return "missing plane or short stride";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

bool AcceptPlanarInput(const FrameRecord& frame, int32_t width, int32_t height, const char* encoder) noexcept {
  const PlanarInputFault fault = CheckPlanarInput(frame, width, height);
  if (fault == PlanarInputFault::kNone) return true;
  QvLog_Write(KELVO_TEXT("[%s]EncodeSample Error!!! frame refused (%s): %dx%d kind %d, encoder %dx%d"), encoder,
              DescribeFault(fault), frame.planar.width, frame.planar.height, frame.formatKind, width, height);
  return false;
}

}  // namespace kelvo::encoders
