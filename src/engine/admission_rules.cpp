/*
 * Pure decision rules for admitting a stream, without state or side effects. EvenCropRect comes
 * first: its evened sizes feed IsCropped, whose answer in turn feeds NeedsColorConverter. The GPU
 * code table stands apart and is the single source for both the encoder FOURCC and the hardware
 * test.
 */
#include "engine/admission_rules.h"

#include "kelvo/identifiers.h"
#include "sources/pixel_formats.h"

namespace kelvo::engine {

EvenedCrop EvenCropRect(const CropRect& crop) noexcept {
  // Right and bottom are inclusive, hence the + 1: left 0 and right 100 make 101 columns, evened
  // to 100 with right 99. An all-zero rectangle measures 1 by 1 and evens to 0 by 0, which
  // IsCropped reads as no crop.
  EvenedCrop evened{crop, crop.right - crop.left + 1, crop.bottom - crop.top + 1};
  if (evened.width % 2 != 0) {
    evened.width -= 1;
    if (evened.rect.right > 0) evened.rect.right -= 1;
  }
  if (evened.height % 2 != 0) {
    evened.height -= 1;
    if (evened.rect.bottom > 0) evened.rect.bottom -= 1;
  }
  return evened;
}

bool IsCropped(const EvenedCrop& crop, int32_t sourceWidth, int32_t sourceHeight) noexcept {
  return (crop.height != 0 && crop.height < sourceHeight) || (crop.width != 0 && crop.width < sourceWidth);
}

bool NeedsColorConverter(uint32_t sourceFourcc, bool cropped, uint32_t settingsFourcc) noexcept {
  if (sourceFourcc == fourcc::kYV12 && !cropped) return false;
  // Encoded sources pass without a converter even when cropped; a cropped YV12 source falls
  // through to the last test.
  if (sourceFourcc == fourcc::kH264 || sourceFourcc == fourcc::kMJPG) return false;
  return settingsFourcc != fourcc::kCVTB;
}

bool ConverterTakesSource(uint32_t sourceFourcc) noexcept {
  return sources::PixelFormatOf(sourceFourcc) != sources::pixel_format::kNone;
}

int32_t TakeModeForStream(int32_t streamId) noexcept { return streamId == 1 || streamId == 2 || streamId == 7 ? 0 : 1; }

uint32_t FourccForGpuCode(int32_t code) noexcept {
  switch (code) {
    case 1:
      return fourcc::kNvidiaH264;
    case 3:
      return fourcc::kIntelH264;
    case 4:
      return fourcc::kE264;
    case 5:
      return fourcc::kCAMF;
    default:
      return fourcc::kSoftwareH264;
  }
}

bool IsHardwareGpuCode(int32_t code) noexcept { return FourccForGpuCode(code) != fourcc::kSoftwareH264; }

}  // namespace kelvo::engine
