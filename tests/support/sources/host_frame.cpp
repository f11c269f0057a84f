/*
 * Turns a tightly packed test picture into a frame record whose pixel pointers lead into storage
 * owned by the same HostFrame. The record is therefore valid only while that object lives and its
 * storage is not resized, and a plain copy would still point into the source's storage. Sharing by
 * pointer keeps the two together.
 */
#include "host_frame.h"

#include <cstdlib>
#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::test {

FrameForm NaturalForm(int32_t pixelFormat) {
  return IsYuvFormat(pixelFormat) ? FrameForm::kPlanar : FrameForm::kBitmap;
}

namespace {

std::shared_ptr<HostFrame> MakeBitmap(const HostPicture& picture, const HostFrameOptions& options) {
  auto frame = std::make_shared<HostFrame>();
  const int32_t rowBytes = picture.PlaneStride(0);
  frame->storage.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(picture.height));
  for (int32_t row = 0; row < picture.height; ++row) {
    // With four rows stored bottom-up, picture row 0 goes to stored row 3. The header's sign is
    // set separately by negativeHeight, so a test can combine the two freely.
    const int32_t stored = options.bottomUp ? picture.height - 1 - row : row;
    std::memcpy(&frame->storage[static_cast<size_t>(stored) * static_cast<size_t>(rowBytes)],
                &picture.planes[0][static_cast<size_t>(row) * static_cast<size_t>(rowBytes)],
                static_cast<size_t>(rowBytes));
  }
  FrameRecord& record = frame->record;
  record.mediaType = kMediaTypeVideo;
  record.formatKind = kFormatKindBitmap;
  BitmapInfoHeader& header = record.bitmap.header;
  header.size = sizeof(BitmapInfoHeader);
  header.width = picture.width;
  header.height = options.negativeHeight ? -picture.height : picture.height;
  header.planes = 1;
  // Derived from the stride: 40 bytes for 10 pixels gives 32 bits. The width must not be zero.
  header.bitCount = static_cast<uint16_t>(8 * rowBytes / picture.width);
  header.sizeImage = options.noImageSize ? 0 : static_cast<uint32_t>(frame->storage.size());
  record.bitmap.pixels = frame->storage.data();
  return frame;
}

std::shared_ptr<HostFrame> MakePlanar(const HostPicture& picture, const HostFrameOptions& options) {
  auto frame = std::make_shared<HostFrame>();
  std::vector<size_t> offsets;
  std::vector<int32_t> strides;
  for (size_t p = 0; p < picture.planes.size(); ++p) {
    offsets.push_back(frame->storage.size());
    strides.push_back(picture.PlaneStride(p) + options.rowPadding);
    // The 0xEE filler stays in the padding, so a reader that ignores the stride picks up foreign
    // values. A 5x4 picture in format 0 with padding 7 has strides 12, 10, 10 and offsets 0, 48,
    // 68.
    frame->storage.resize(
        frame->storage.size() + static_cast<size_t>(strides[p]) * static_cast<size_t>(picture.PlaneRows(p)), 0xEE);
    for (int32_t row = 0; row < picture.PlaneRows(p); ++row) {
      std::memcpy(&frame->storage[offsets[p] + static_cast<size_t>(row) * static_cast<size_t>(strides[p])],
                  &picture.planes[p][static_cast<size_t>(row) * static_cast<size_t>(picture.PlaneStride(p))],
                  static_cast<size_t>(picture.PlaneStride(p)));
    }
  }
  FrameRecord& record = frame->record;
  record.mediaType = kMediaTypeVideo;
  record.formatKind = kFormatKindPlanar;
  record.planar.width = picture.width;
  record.planar.height = picture.height;
  for (size_t p = 0; p < picture.planes.size(); ++p) {
    // Pointers are taken only now because each resize above may have moved the storage.
    record.planar.planes[p] = frame->storage.data() + offsets[p];
    record.planar.strides[p] = strides[p];
  }
  return frame;
}

}  // namespace

std::shared_ptr<HostFrame> MakeHostFrame(const HostPicture& picture, FrameForm form, const HostFrameOptions& options) {
  return form == FrameForm::kBitmap ? MakeBitmap(picture, options) : MakePlanar(picture, options);
}

}  // namespace kelvo::test
