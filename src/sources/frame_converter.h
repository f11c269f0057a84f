// The work of one conversion of the colour-converting source: pull one
// host frame, convert and rescale it to the output size and format, and
// hand the result to the publish step. Two paths: the general one through
// the codec library's scaler, and the planar-resize one for top-down
// 32-bit BGRA bitmaps going to YV12 (the image library's conversion at the
// host's size, then a resize of each plane with the crop region). Every
// buffer is made once and reused until the host's size changes.
#pragma once

#include <cstdint>

#include "adapters/codec_scaler.h"
#include "kelvo/interfaces.h"
#include "kelvo/records.h"
#include "sources/conversion_frames.h"

namespace kelvo::sources {

struct ConversionSettings {
  int32_t sourceFormat = -1;
  int32_t targetFormat = -1;
  int32_t targetKind = 1;
  int32_t flipTarget = 0;
  int32_t bottomUpSource = 0;
  int32_t cropActive = 0;
  CropRect cropRect{};
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
};

class FrameConverter {
 public:
  FrameConverter() = default;
  // Frees the scaler, then the converted frame, the host copy, the output
  // frame and the scaled frame.
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Before the first conversion.
  void Configure(const ConversionSettings& settings) noexcept { settings_ = settings; }

  // Pulls one host frame and converts it; true when a result waits for the
  // publish step. A host without a frame, a frame that cannot be read
  // safely, a scaler that cannot be made: false, nothing to publish.
  bool Convert(ICaptureStreamEx* host) noexcept;

  // The publish step's copy, under the caller's frame lock: writes the
  // latest result into the output frame and returns the output frame.
  FrameRecord* WriteOutput() noexcept;

 private:
  bool UsesPlanarResize() const noexcept;
  bool ConvertGeneral(ICaptureStreamEx* host) noexcept;
  bool ConvertWithResize(ICaptureStreamEx* host) noexcept;

  // Size bookkeeping; true when the size changed from an earlier one.
  bool NoteSize(int32_t width, int32_t height) noexcept;
  bool CopyIntoSourceCopy(const FrameRecord& host, int32_t rows) noexcept;
  void CopyHostBitmap(const FrameRecord& host) noexcept;
  bool SourceCopyFits(const FrameRecord& host, int32_t rows) const noexcept;
  void DescribeSource(const uint8_t* planes[4], int32_t strides[4]) const noexcept;
  void DescribeTarget(uint8_t* planes[4], int32_t strides[4]) const noexcept;
  bool ResizePlanes(int32_t copyWidth, int32_t copyHeight) noexcept;
  void WriteGeneralOutput() noexcept;

  ConversionSettings settings_;
  adapters::CodecScaler scaler_;
  ConversionFramePtr outputFrame_;
  HostCopy sourceCopy_;
  ConversionFramePtr convertedFrame_;
  ConversionFramePtr scaledFrame_;
  int32_t lastWidth_ = -1;
  int32_t lastHeight_ = -1;
  // The result of the latest conversion: the converted frame (general path,
  // or planar resize at the output size) or the scaled frame.
  const FrameRecord* result_ = nullptr;
};

}  // namespace kelvo::sources
