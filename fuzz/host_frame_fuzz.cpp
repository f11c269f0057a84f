// Host video frames, bitmap or planar, declare their own sizes, strides and
// formats; the colour-converting source checks each frame and converts
// only the ones its buffers can back. Here every buffer is exactly as large
// as the frame's declaration says (what a host's contract promises), so any
// read beyond it is a fault of the check or of the conversion behind it.
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_require.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "sources/frame_converter.h"
#include "sources/pixel_formats.h"

using namespace kelvo;

namespace {

// Keeps every run small; a larger declaration is not made at all.
constexpr int64_t kLargestFrameBytes = 4 * 1024 * 1024;

class HostFrameStream final : public ICaptureStreamEx {
 public:
  explicit HostFrameStream(FrameRecord* frame) : frame_(frame) {}
  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return 2; }
  ULONG Release() noexcept override { return 1; }
  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override { return S_OK; }
  HRESULT GetSample(SampleRecord** sample) noexcept override {
    *sample = frame_;
    return S_OK;
  }
  HRESULT ReleaseSample(SampleRecord*) noexcept override { return S_OK; }
  HRESULT GetInfo(StreamInfo* info) noexcept override {
    *info = StreamInfo{};
    return S_OK;
  }

 private:
  FrameRecord* frame_;
};

int32_t PickFormat(fuzz::FuzzInput& input) {
  static const int32_t formats[] = {sources::pixel_format::kYuv420p, sources::pixel_format::kYuyv422,
                                    sources::pixel_format::kBgr24,   sources::pixel_format::kUyvy422,
                                    sources::pixel_format::kNv12,    sources::pixel_format::kArgb,
                                    sources::pixel_format::kRgba,    sources::pixel_format::kBgra};
  const uint8_t choice = input.Take<uint8_t>();
  return choice < 240 ? formats[choice % 8] : input.Take<int32_t>();
}

// A buffer of exactly the bytes declared, or nothing when the declaration
// cannot be backed (negative, or beyond the run's limit).
bool MakeBuffer(int64_t bytes, std::vector<std::unique_ptr<uint8_t[]>>& buffers, uint8_t** pointer) {
  if (bytes < 0 || bytes > kLargestFrameBytes) return false;
  buffers.emplace_back(new uint8_t[static_cast<size_t>(bytes)]());
  *pointer = buffers.back().get();
  return true;
}

// Windows lets an uncompressed bitmap leave its size at 0: rows of
// width x bits, each padded to 4 bytes.
int64_t BitmapBytes(const BitmapInfoHeader& header) {
  if (header.sizeImage != 0) return header.sizeImage;
  const int64_t rowBytes = (int64_t{header.width} * header.bitCount + 31) / 32 * 4;
  return rowBytes * std::llabs(int64_t{header.height});
}

bool MakeBitmap(fuzz::FuzzInput& input, FrameRecord& frame, std::vector<std::unique_ptr<uint8_t[]>>& buffers) {
  BitmapInfoHeader& header = frame.bitmap.header;
  header.size = sizeof(BitmapInfoHeader);
  header.width = input.Take<int16_t>();
  header.height = input.Take<int16_t>();
  header.bitCount = static_cast<uint16_t>(8 * (input.Take<uint8_t>() % 5));
  header.sizeImage = (input.Take<uint8_t>() & 1) ? input.Take<uint32_t>() % (kLargestFrameBytes + 1) : 0;
  return MakeBuffer(BitmapBytes(header), buffers, &frame.bitmap.pixels);
}

bool MakePlanar(fuzz::FuzzInput& input, FrameRecord& frame, std::vector<std::unique_ptr<uint8_t[]>>& buffers) {
  PlanarView& planar = frame.planar;
  planar.width = input.Take<int16_t>();
  planar.height = input.Take<int16_t>();
  const uint8_t present = input.Take<uint8_t>();
  for (int p = 0; p < 3; ++p) {
    planar.strides[p] = input.Take<int16_t>();
    if ((present >> p) & 1) continue;  // a missing plane
    // A negative stride or height declares no bytes: such a plane must be
    // refused, so it gets a buffer of none.
    const int64_t rows = p == 0 ? planar.height : (int64_t{planar.height} + 1) / 2;
    const int64_t bytes = planar.strides[p] >= 0 && rows >= 0 ? int64_t{planar.strides[p]} * rows : 0;
    if (!MakeBuffer(bytes, buffers, &planar.planes[p])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  sources::ConversionSettings settings;
  settings.sourceFormat = PickFormat(input);
  settings.targetFormat = (input.Take<uint8_t>() & 1) ? sources::pixel_format::kNv12 : sources::pixel_format::kYuv420p;
  const uint8_t flags = input.Take<uint8_t>();
  settings.flipTarget = flags & 1;
  settings.bottomUpSource = (flags >> 1) & 1;
  settings.cropActive = (flags >> 2) & 1;
  settings.cropRect = input.Take<CropRect>();
  settings.outputWidth = 2 * (1 + input.Take<uint8_t>() % 64);
  settings.outputHeight = 2 * (1 + input.Take<uint8_t>() % 64);

  FrameRecord frame{};
  frame.mediaType = 2;
  const uint8_t kind = input.Take<uint8_t>();
  frame.formatKind = kind < 250 ? kind % 2 : kind;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  const bool made =
      frame.formatKind == kFormatKindBitmap ? MakeBitmap(input, frame, buffers) : MakePlanar(input, frame, buffers);
  if (!made) return 0;
  frame.presentationTime = 0;

  HostFrameStream host(&frame);
  sources::FrameConverter converter;
  converter.Configure(settings);
  for (int run = 0; run < 2; ++run) {
    if (converter.Convert(&host)) FUZZ_REQUIRE(converter.WriteOutput() != nullptr);
  }
  return 0;
}
