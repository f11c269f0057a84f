// The arithmetic of stream admission: crop evening, the crop test, whether
// a colour-converting source goes in front, the take mode, the hardware bit
// rate and the GPU code table.
#pragma once

#include <cstdint>

#include "filters/hardware_params.h"
#include "kelvo/records.h"

namespace kelvo::engine {

struct EvenedCrop {
  CropRect rect;  // sent to the host stream and to the converter
  int32_t width;  // 0: no cropping
  int32_t height;
};

// Odd crop sizes lose one pixel, taken from the right or bottom edge.
EvenedCrop EvenCropRect(const CropRect& crop) noexcept;

// The crop selects less than the whole source picture.
bool IsCropped(const EvenedCrop& crop, int32_t sourceWidth, int32_t sourceHeight) noexcept;

// A converter is needed unless the source already delivers what the video
// filter takes, or delivers encoded video, or the host asked for 'CVTB'.
bool NeedsColorConverter(uint32_t sourceFourcc, bool cropped, uint32_t settingsFourcc) noexcept;

// The converter has a pixel format for the source's FOURCC. One without
// would start, publish no frame and leave the recording without video.
bool ConverterTakesSource(uint32_t sourceFourcc) noexcept;

// Hosts with stream id 1, 2 or 7 repeat the current frame (0); all others
// hand every frame out once (1).
int32_t TakeModeForStream(int32_t streamId) noexcept;

// The hardware encoders' bit rate, the same rule the video filter applies.
using filters::HardwareBitRate;

// The encoder FOURCC for a GPU capability code, and whether it is a
// hardware one.
uint32_t FourccForGpuCode(int32_t code) noexcept;
bool IsHardwareGpuCode(int32_t code) noexcept;

}  // namespace kelvo::engine
