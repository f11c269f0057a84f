/*
 * Turns one host frame into a picture of the output size in two steps. Convert borrows the frame
 * through a lease, checks it, copies it into sourceCopy_ and gives it back; it then converts from
 * that copy and leaves result_ pointing at the finished frame. WriteOutput later copies result_
 * into outputFrame_, the frame the caller receives. The settings, not the frame, choose between
 * the scaler and the planar-resize path, so Configure has to come first. Buffers that depend on
 * the host's size are dropped when NoteSize reports a change and made again on demand.
 */
#include "sources/frame_converter.h"

#include <cstdlib>

#include "adapters/image_library.h"
#include "adapters/log_service.h"
#include "kelvo/identifiers.h"
#include "runtime/block_copy.h"
#include "runtime/frame.h"
#include "sources/host_frame_check.h"
#include "sources/host_frame_lease.h"
#include "sources/pixel_formats.h"

namespace kelvo::sources {

namespace {

// Rounds up, so an odd size keeps its last chroma column or row: 1919 gives 960.
int32_t Half(int32_t n) { return (n + 1) / 2; }

// A frame of neither known kind is logged through its planar fields.
void LogRefused(const FrameRecord& frame, const char* reason) {
  const bool bitmap = frame.formatKind == kFormatKindBitmap;
  adapters::Log(KELVO_TEXT("[KelvoEx]Warning!!!Host frame given back unconverted: %s width:%d height:%d\r\n"), reason,
                bitmap ? frame.bitmap.header.width : frame.planar.width,
                bitmap ? frame.bitmap.header.height : frame.planar.height);
}

// The part [origin, origin + length) of an axis of the given size that the
// crop selects; the whole axis unless the crop lies inside it.
struct Span {
  int32_t origin;
  int32_t length;
};

// Both ends are inclusive: 100 to 739 on an axis of 1920 gives origin 100 and length 640. A high
// end of 0, a negative low end or a range at least as long as the axis selects the whole axis.
Span CropSpan(int32_t low, int32_t high, int32_t size) {
  Span span{0, size};
  // The length in 64 bits: a host's crop may hold any 32-bit values.
  if (high != 0 && low >= 0 && high > low && int64_t{high} - low + 1 < size) span = {low, high - low + 1};
  // A crop that reaches past the picture keeps to the picture.
  if (span.origin >= size) return {0, size};
  // On an axis of 1920, the range 1900 to 2000 arrives here with length 101 and is cut to 20.
  if (span.length > size - span.origin) span.length = size - span.origin;
  return span;
}

// Maps a luma span to the chroma axis of half the size. Origin and length are rounded up
// separately, so together they can pass the end by one: origin 1 and length 1919 of 1920 become 1
// and 960, and the length is then cut to 959 to stay within 960.
Span HalfSpan(Span span, int32_t size) {
  Span half{Half(span.origin), Half(span.length)};
  if (half.origin >= Half(size)) half.origin = 0;
  if (half.length > Half(size) - half.origin) half.length = Half(size) - half.origin;
  return half;
}

bool ResizeOnePlane(const PlanarView& from, const PlanarView& to, int32_t plane, adapters::PlaneSize sourceSize,
                    Span columns, Span rows, adapters::PlaneSize targetSize) {
  const adapters::PlaneRegion region{columns.origin, rows.origin, columns.length, rows.length};
  // The factors relate the target to the selected region, not to the whole plane: 640 selected
  // columns going to 1280 give 2.0.
  const double xFactor = static_cast<double>(targetSize.width) / columns.length;
  const double yFactor = static_cast<double>(targetSize.height) / rows.length;
  return adapters::ResizePlaneLinear(from.planes[plane], sourceSize, from.strides[plane], region, to.planes[plane],
                                     to.strides[plane], targetSize, xFactor, yFactor);
}

}  // namespace

FrameConverter::~FrameConverter() {
  scaler_.Free();
  convertedFrame_.reset();
  sourceCopy_.frame.reset();
  outputFrame_.reset();
  scaledFrame_.reset();
}

// WriteOutput asks this again to pick the copy that matches the result, so the settings must not
// change between a Convert and its WriteOutput.
bool FrameConverter::UsesPlanarResize() const noexcept {
  return settings_.sourceFormat == pixel_format::kBgra && settings_.targetFormat == pixel_format::kYuv420p &&
         settings_.bottomUpSource == 0;
}

bool FrameConverter::Convert(ICaptureStreamEx* host) noexcept {
  if (!host) return false;
  // Cleared before either path runs: a failure then leaves nothing to publish, and the resize path
  // can free convertedFrame_ without result_ still pointing to it.
  result_ = nullptr;
  return UsesPlanarResize() ? ConvertWithResize(host) : ConvertGeneral(host);
}

// The first frame is no change, since -1 marks a size not yet seen. The new size is stored even
// when a later step of the conversion fails, so the next frame is compared with this one.
bool FrameConverter::NoteSize(int32_t width, int32_t height) noexcept {
  const bool changed = lastWidth_ != -1 && lastHeight_ != -1 && (width != lastWidth_ || height != lastHeight_);
  lastWidth_ = width;
  lastHeight_ = height;
  return changed;
}

// ---- General path ------------------------------------------------------------

bool FrameConverter::ConvertGeneral(ICaptureStreamEx* host) noexcept {
  // The lease's destructor gives the frame back on the early returns that follow.
  HostFrameLease lease(host);
  if (!lease.Frame()) return false;
  // Copies the record but not the pixels: its pointers still lead to the host's buffers and must
  // not be followed once the lease is released.
  const FrameRecord sized = WithBitmapImageSize(*lease.Frame());
  const FrameRecord* frame = &sized;
  if (const char* fault = HostFrameFault(*frame, settings_.sourceFormat, false)) {
    LogRefused(*frame, fault);
    return false;
  }
  const bool bitmap = frame->formatKind == kFormatKindBitmap;
  const int32_t width = bitmap ? frame->bitmap.header.width : frame->planar.width;
  // A negative bitmap height counts by its size; an odd height loses its last row.
  int32_t height = bitmap ? std::abs(frame->bitmap.header.height) : frame->planar.height;
  // Done before NoteSize, so a host that goes from 1080 to 1081 rows causes no rebuild.
  if (height % 2 != 0) height -= 1;
  const int32_t oldWidth = lastWidth_;
  const int32_t oldHeight = lastHeight_;
  if (NoteSize(width, height)) {
    adapters::Log(KELVO_TEXT("[KelvoEx]Resolution changed old width:%d height:%d new width:%d height:%dr\n"), oldWidth,
                  oldHeight, width, height);
    // Only the scaler and the host copy depend on the host's size on this path. convertedFrame_
    // and outputFrame_ have the output size and stay.
    scaler_.Free();
    sourceCopy_ = HostCopy{};
  }
  if (!scaler_) {
    adapters::Log(KELVO_TEXT("[KelvoEx]Create rescale src width:%d src height:%d output width:%d output height:%d\r\n"),
                  width, height, settings_.outputWidth, settings_.outputHeight);
    if (!scaler_.Create(width, height, settings_.sourceFormat, settings_.outputWidth, settings_.outputHeight,
                        settings_.targetFormat)) {
      adapters::Log(KELVO_TEXT("[KelvoEx]Create rescale error!!!!!!!!!!!"));
      return false;
    }
  }
  if (!CopyIntoSourceCopy(*frame, height)) return false;
  lease.Release();  // the host's frame is not touched after this

  // Two frames with the same settings: the scaler writes into convertedFrame_ here, and
  // WriteOutput copies that into outputFrame_ under the caller's lock, so the output frame is not
  // touched while scaling runs.
  if (!convertedFrame_) {
    convertedFrame_ =
        CreateTargetFrame(settings_.targetKind, settings_.targetFormat, settings_.outputWidth, settings_.outputHeight);
  }
  if (!outputFrame_) {
    outputFrame_ =
        CreateTargetFrame(settings_.targetKind, settings_.targetFormat, settings_.outputWidth, settings_.outputHeight);
  }
  if (!convertedFrame_ || !outputFrame_) return false;
  // Four entries each, zeroed first: planes that the format does not use stay null with stride 0.
  const uint8_t* srcPlanes[4] = {};
  int32_t srcStrides[4] = {};
  uint8_t* dstPlanes[4] = {};
  int32_t dstStrides[4] = {};
  DescribeSource(srcPlanes, srcStrides);
  DescribeTarget(dstPlanes, dstStrides);
  if (scaler_.Scale(srcPlanes, srcStrides, height, dstPlanes, dstStrides) < 0) return false;
  result_ = convertedFrame_.get();
  return true;
}

// Tells whether the existing copy can take this frame. The kind can change while width and height
// stay the same, which NoteSize does not notice.
bool FrameConverter::SourceCopyFits(const FrameRecord& host, int32_t rows) const noexcept {
  const FrameRecord* copy = sourceCopy_.frame.get();
  if (!copy || copy->formatKind != host.formatKind) return false;
  if (host.formatKind == kFormatKindBitmap) return true;  // the copy takes what fits; the size is unchanged
  for (int32_t p = 0; p < 3; ++p) {
    // Planes are copied as whole blocks and later read with the copy's strides, so both sides must
    // agree. A host that goes from a stride of 1920 to 2048 at the same width would otherwise give
    // a skewed picture.
    if (copy->planar.planes[p] && copy->planar.strides[p] != host.planar.strides[p]) return false;
  }
  return PlanarHostBytes(host.planar, settings_.sourceFormat, rows) <= sourceCopy_.capacity;
}

bool FrameConverter::CopyIntoSourceCopy(const FrameRecord& host, int32_t rows) noexcept {
  if (!SourceCopyFits(host, rows)) {
    sourceCopy_ = HostCopy{};  // the earlier copy goes before the new one is made
    sourceCopy_ = CreateHostCopy(host, settings_.sourceFormat, rows);
    if (!sourceCopy_.frame) return false;
  }
  FrameRecord& copy = *sourceCopy_.frame;
  if (host.formatKind == kFormatKindBitmap) {
    CopyHostBitmap(host);
    return true;
  }
  const PlanarView& from = host.planar;
  PlanarView& to = copy.planar;
  // Each plane goes over as one block, row padding included, which relies on the equal strides
  // that SourceCopyFits asks for. With 1080 rows of YUV 4:2:0 that is 1080 rows of luma and 540 of
  // each chroma plane.
  for (int32_t p = 0; p < PlaneCountOf(settings_.sourceFormat); ++p) {
    runtime::CopyBlock(to.planes[p], from.planes[p], PlaneRows(p, rows) * static_cast<size_t>(from.strides[p]));
  }
  return true;
}

// Expects a record that went through WithBitmapImageSize: a host's own record may hold an image
// size of 0, and then nothing would be copied. The limit matters because the image size can grow
// while width and height stay the same.
void FrameConverter::CopyHostBitmap(const FrameRecord& host) noexcept {
  // The image size, as far as the copy holds it.
  const size_t bytes =
      host.bitmap.header.sizeImage < sourceCopy_.capacity ? host.bitmap.header.sizeImage : sourceCopy_.capacity;
  runtime::CopyBlock(sourceCopy_.frame->bitmap.pixels, host.bitmap.pixels, bytes);
}

// Describes the private copy, not the host's frame, so it can run after the lease is released.
// bottomUpSource affects bitmaps only; planar copies are passed as they lie.
void FrameConverter::DescribeSource(const uint8_t* planes[4], int32_t strides[4]) const noexcept {
  const FrameRecord& copy = *sourceCopy_.frame;
  if (copy.formatKind == kFormatKindBitmap) {
    const BitmapInfoHeader& header = copy.bitmap.header;
    // A width of 1920 at 32 bits gives 7680 bytes.
    strides[0] = header.bitCount / 8 * header.width;
    planes[0] = copy.bitmap.pixels;
    if (settings_.bottomUpSource != 0) {
      // Rows from the last one upwards; the copy's header height is positive.
      planes[0] += static_cast<std::ptrdiff_t>(header.height - 1) * strides[0];
      // With 1080 rows of 7680 bytes, the scaler starts at byte 1079 * 7680 = 8286720 and goes
      // back 7680 bytes for each row, so the picture is turned while it is scaled and needs no
      // extra pass.
      strides[0] = -strides[0];
    }
    return;
  }
  for (int32_t p = 0; p < 3; ++p) {
    planes[p] = copy.planar.planes[p];
    strides[p] = copy.planar.planes[p] ? copy.planar.strides[p] : 0;
  }
}

void FrameConverter::DescribeTarget(uint8_t* planes[4], int32_t strides[4]) const noexcept {
  FrameRecord& target = *convertedFrame_;
  if (target.formatKind == kFormatKindBitmap) {
    const BitmapInfoHeader& header = target.bitmap.header;
    strides[0] = header.bitCount / 8 * header.width;
    planes[0] = target.bitmap.pixels;
    // The same negative stride on the writing side: the first row produced lands in the last row
    // of memory. If the source is bottom-up as well, the two turns cancel out and the rows keep
    // their order in memory.
    if (settings_.flipTarget != 0) {
      planes[0] += static_cast<std::ptrdiff_t>(header.height - 1) * strides[0];
      strides[0] = -strides[0];
    }
    return;
  }
  for (int32_t p = 0; p < 3; ++p) {
    planes[p] = target.planar.planes[p];
    strides[p] = target.planar.planes[p] ? target.planar.strides[p] : 0;
  }
}

// Needs result_ and outputFrame_ to be set, which WriteOutput checks. Sizes and strides are read
// from the converted frame alone; this holds because CreateTargetFrame made both frames from the
// same settings.
void FrameConverter::WriteGeneralOutput() noexcept {
  FrameRecord& out = *outputFrame_;
  const FrameRecord& from = *result_;
  if (out.formatKind == kFormatKindBitmap) {
    runtime::CopyBlock(out.bitmap.pixels, from.bitmap.pixels, from.bitmap.header.sizeImage);
    return;
  }
  const PlanarView& in = from.planar;
  PlanarView& to = out.planar;
  runtime::CopyBlock(to.planes[0], in.planes[0], static_cast<size_t>(in.strides[0]) * static_cast<size_t>(in.height));
  if (settings_.targetFormat == pixel_format::kYuv420p) {
    runtime::CopyBlock(to.planes[1], in.planes[1], PlaneRows(1, in.height) * static_cast<size_t>(in.strides[1]));
    runtime::CopyBlock(to.planes[2], in.planes[2], PlaneRows(2, in.height) * static_cast<size_t>(in.strides[2]));
  }
}

// ---- Planar-resize path ------------------------------------------------------

bool FrameConverter::ConvertWithResize(ICaptureStreamEx* host) noexcept {
  HostFrameLease lease(host);
  if (!lease.Frame()) return false;
  const FrameRecord sized = WithBitmapImageSize(*lease.Frame());
  const FrameRecord* frame = &sized;
  if (const char* fault = HostFrameFault(*frame, settings_.sourceFormat, true)) {
    LogRefused(*frame, fault);
    return false;
  }
  const BitmapInfoHeader& header = frame->bitmap.header;
  const int32_t oldWidth = lastWidth_;
  const int32_t oldHeight = lastHeight_;
  // The height is compared with its sign, so a host that turns from 1080 to -1080 counts as
  // changed and gets new buffers.
  if (NoteSize(header.width, header.height)) {
    adapters::Log(KELVO_TEXT("[KelvoEx]IPP Resolution changed old width:%d height:%d new width:%d height:%d\r\n"),
                  oldWidth, oldHeight, header.width, header.height);
    scaler_.Free();
    sourceCopy_ = HostCopy{};
    // Unlike on the general path, convertedFrame_ has the host's size here and must go too. The
    // output and scaled frames have the output size and stay.
    convertedFrame_.reset();
  }
  if (!sourceCopy_.frame) {
    sourceCopy_ = CreateHostCopy(*frame, settings_.sourceFormat, 0);
    if (!sourceCopy_.frame) return false;
    BitmapInfoHeader& copyHeader = sourceCopy_.frame->bitmap.header;
    // Only the header drops the odd last row: 1081 becomes 1080, and the sizes used from here on
    // come from it. NoteSize keeps the host's own 1081, so the next frame does not count as a
    // change.
    if (copyHeader.height % 2 != 0) copyHeader.height -= 1;
    adapters::Log(KELVO_TEXT("[KelvoEx]IPP Create new buffer frame width:%d height:%d")
                      KELVO_TEXT("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\r\n"),
                  header.width, header.height);
  }
  // Runs for each frame, whether the copy is new or reused, and must come before the release, as
  // it reads the host's pixels.
  CopyHostBitmap(*frame);
  lease.Release();

  const BitmapView& copy = sourceCopy_.frame->bitmap;
  if (!outputFrame_) outputFrame_.reset(runtime::CreateFrame(settings_.outputWidth, settings_.outputHeight));
  const int32_t copyWidth = copy.header.width;
  const int32_t copyHeight = copy.header.height;
  if (!convertedFrame_) convertedFrame_.reset(runtime::CreateFrame(copyWidth, copyHeight));
  if (!outputFrame_ || !convertedFrame_) return false;
  // Only the address of plane 0 is passed, yet ResizePlanes goes on to read planes 1 and 2. This
  // relies on CreateFrame laying out the chroma planes where the conversion writes them.
  adapters::ConvertBgraToYv12(copy.pixels, convertedFrame_->planar.planes[0], copyWidth, copyHeight);
  // With the sizes equal and no crop active, the converted frame is already the result. cropActive
  // is tested here only; ResizePlanes goes by cropRect itself, where an all-zero rectangle selects
  // the whole picture.
  if (copyWidth == settings_.outputWidth && copyHeight == settings_.outputHeight && settings_.cropActive == 0) {
    result_ = convertedFrame_.get();
    return true;
  }
  // Made at the first frame that needs a resize: a picture recorded at its
  // own size never does, and at 4K the frame is 20 MB.
  if (!scaledFrame_) scaledFrame_.reset(runtime::CreateAlignedFrame(settings_.outputWidth, settings_.outputHeight));
  if (!scaledFrame_ || !ResizePlanes(copyWidth, copyHeight)) return false;
  result_ = scaledFrame_.get();
  return true;
}

// Resizes Y, U and V separately and stops at the first failure. For a source 1920 wide, a crop
// from 100 to 739 and an output of 1280, luma takes 640 columns from 100 on, and chroma takes 320
// columns from 50 on into 640, so both scale by 2.0.
bool FrameConverter::ResizePlanes(int32_t copyWidth, int32_t copyHeight) noexcept {
  const CropRect& crop = settings_.cropRect;
  const Span columns = CropSpan(crop.left, crop.right, copyWidth);
  const Span rows = CropSpan(crop.top, crop.bottom, copyHeight);
  const PlanarView& from = convertedFrame_->planar;
  const PlanarView& to = scaledFrame_->planar;
  const adapters::PlaneSize lumaSource{copyWidth, copyHeight};
  const adapters::PlaneSize lumaTarget{settings_.outputWidth, settings_.outputHeight};
  const adapters::PlaneSize chromaSource{Half(copyWidth), Half(copyHeight)};
  const adapters::PlaneSize chromaTarget{Half(settings_.outputWidth), Half(settings_.outputHeight)};
  // Derived from the luma spans after they were fitted to the picture, not from the raw crop, so
  // that colour and brightness cover the same area.
  const Span chromaColumns = HalfSpan(columns, copyWidth);
  const Span chromaRows = HalfSpan(rows, copyHeight);
  // The alpha plane is not resized: the scaled frame keeps its opaque alpha.
  return ResizeOnePlane(from, to, 0, lumaSource, columns, rows, lumaTarget) &&
         ResizeOnePlane(from, to, 1, chromaSource, chromaColumns, chromaRows, chromaTarget) &&
         ResizeOnePlane(from, to, 2, chromaSource, chromaColumns, chromaRows, chromaTarget);
}

FrameRecord* FrameConverter::WriteOutput() noexcept {
  // Without a new result the output frame goes back as it is, with its earlier picture, or null if
  // none was made yet.
  if (!result_ || !outputFrame_) return outputFrame_.get();
  if (UsesPlanarResize()) {
    runtime::CopyFrame(outputFrame_.get(), result_, 1);
  } else {
    WriteGeneralOutput();
  }
  return outputFrame_.get();
}

}  // namespace kelvo::sources
