// Frame conversion figures, as ratios in one run: the colour-converting
// source (GetSample/ReleaseSample with its worker converting) against
// libyuv's BGRA to I420 alone and against libswscale doing the same
// conversion directly, for 1080p BGRA, 1440p BGRA to 1080p (planar-resize
// path) and 1080p YUY2, UYVY and NV12 (general path). Each benchmark also
// counts the heap allocations of its steady state per frame.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "com/module_state.h"
#include "common/com_ptr.h"
#include "kelvo/identifiers.h"
#include "kelvo/interfaces.h"
#include "ratio_reporter.h"
#include "sources/color_converter_source_ex.h"
#include "sources/frame_converter.h"
#include "sources/pixel_formats.h"

// ---- Allocation counting -------------------------------------------------------
// The program replaces malloc and its relatives (glibc), so every heap
// allocation of the process, operator new's included, is counted.

extern "C" {
// glibc's own entry points to its allocator. The replacements below forward to these, since
// calling malloc from inside malloc would recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {
// Initialised at compile time, so it is already usable when the C library or a static constructor
// allocates before main.
std::atomic<uint64_t> allocations{0};
// Runs inside every allocation, so it must not allocate itself. Relaxed order is enough because
// only the total matters and no other data is published through the counter.
void CountAllocation() noexcept { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
// Counts one for each call, whether the block grows in place, moves or is new, so a vector-like
// buffer regrown by realloc on each frame shows up as 1 per frame.
void* realloc(void* pointer, size_t size) {
  CountAllocation();
  return __libc_realloc(pointer, size);
}
// Not counted, as the figure is about allocations only. It has to be replaced along with malloc so
// that blocks go back to the same glibc allocator they came from.
void free(void* pointer) { __libc_free(pointer); }
void* memalign(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
// Reports failure through its return value, as POSIX has it, and leaves *out untouched in that
// case.
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation();
  void* pointer = __libc_memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *out = pointer;
  return 0;
}
}  // extern "C"

namespace {

using kelvo::FrameRecord;
using kelvo::MakeFourcc;

// ---- Host frames ---------------------------------------------------------------

struct Format {
  // Identifies the format to the source under test, and also selects the libyuv routine in
  // ConvertWithLibyuv.
  uint32_t fourcc;
  AVPixelFormat av;
  // True when the frame is described by a bitmap header, false when it is described by plane
  // pointers and strides. Packed YUY2 and UYVY count as planar frames with a single plane.
  bool bitmap;
  int planes;
  int bytesPerPixel;  // plane 0
};

// The code says ARGB while the libav format says BGRA, and both mean the same bytes: B, G, R, A in
// memory, which is a little-endian ARGB word.
const Format kBgra{MakeFourcc("ARGB"), AV_PIX_FMT_BGRA, true, 1, 4};
const Format kYuy2{MakeFourcc("YUY2"), AV_PIX_FMT_YUYV422, false, 1, 2};
const Format kUyvy{MakeFourcc("UYVY"), AV_PIX_FMT_UYVY422, false, 1, 2};
const Format kNv12{MakeFourcc("NV12"), AV_PIX_FMT_NV12, false, 2, 1};

// One host frame with a busy picture.
struct HostFrame {
  // The record points into storage, and so do the planes below. A copied HostFrame would keep
  // pointing at the original's pixels, so the object is built in place and not copied.
  FrameRecord record{};
  std::vector<uint8_t> storage;
  const uint8_t* planes[4] = {};
  int strides[4] = {};

  HostFrame(const Format& format, int width, int height) {
    // Rows are tightly packed, with no padding: 1920 pixels of BGRA give a stride of 7680 bytes,
    // and NV12 luma gives 1920.
    strides[0] = format.bytesPerPixel * width;
    size_t bytes = static_cast<size_t>(strides[0]) * static_cast<size_t>(height);
    // Only NV12 has a second plane, with interleaved U and V at half height. At 1920x1080 that is
    // 2073600 luma bytes plus 1920 * 540 = 1036800, or 3110400 in all.
    if (format.planes == 2) {
      strides[1] = width;
      bytes += static_cast<size_t>(width) * static_cast<size_t>(height / 2);
    }
    // Must come before any pointer is taken, because resizing moves the data.
    storage.resize(bytes);
    // The second term shifts the pattern every 2048 bytes, so it does not simply repeat with the
    // period of 256: byte 0 is 0, while byte 2048 is 14336 + 13, which is 13 after truncation.
    for (size_t i = 0; i < bytes; ++i) storage[i] = static_cast<uint8_t>(i * 7 + (i >> 11) * 13);
    planes[0] = storage.data();
    if (format.planes == 2) planes[1] = storage.data() + static_cast<size_t>(strides[0]) * static_cast<size_t>(height);
    record.mediaType = kelvo::kMediaTypeVideo;
    if (format.bitmap) {
      record.formatKind = kelvo::kFormatKindBitmap;
      kelvo::BitmapInfoHeader& header = record.bitmap.header;
      header.size = sizeof header;
      header.width = width;
      header.height = height;
      header.planes = 1;
      header.bitCount = static_cast<uint16_t>(8 * format.bytesPerPixel);
      header.sizeImage = static_cast<uint32_t>(bytes);
      record.bitmap.pixels = storage.data();
    } else {
      record.formatKind = kelvo::kFormatKindPlanar;
      record.planar.width = width;
      record.planar.height = height;
      // Planes beyond the format's count keep the null pointers and zero strides from the record's
      // value initialisation.
      for (int p = 0; p < format.planes; ++p) {
        record.planar.planes[p] = const_cast<uint8_t*>(planes[p]);
        record.planar.strides[p] = strides[p];
      }
    }
  }
};

// A host that hands out the same frame again and again, as a capture
// device's latest picture.
class RepeatingHost final : public ICaptureStreamEx {
 public:
  RepeatingHost(const Format& format, int width, int height)
      : frame_(format, width, height), fourcc_(format.fourcc), width_(width), height_(height) {}

  // Answers for IUnknown and ICaptureStreamEx and nothing else. A refused request clears the out
  // pointer, and a granted one adds a reference that the caller must release.
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    if (!kelvo::SameGuid(iid, kelvo::IID_IUnknown) && !kelvo::SameGuid(iid, kelvo::IID_ICaptureStreamEx)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<ICaptureStreamEx*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() noexcept override { return ++references_; }
  // The count is decremented once and the result kept in a local, since the members are gone after
  // the delete.
  ULONG Release() noexcept override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override { return S_OK; }
  // Lends the host's own record without copying or allocating, so the host adds nothing to the
  // allocation count. The pointer stays valid as long as the host lives, which is why
  // ReleaseSample has nothing to do.
  HRESULT GetSample(kelvo::SampleRecord** sample) noexcept override {
    *sample = &frame_.record;
    return S_OK;
  }
  HRESULT ReleaseSample(kelvo::SampleRecord*) noexcept override { return S_OK; }
  HRESULT GetInfo(kelvo::StreamInfo* info) noexcept override {
    *info = kelvo::StreamInfo{};
    info->streamType = kelvo::kStreamTypeVideo;
    info->fourcc = fourcc_;
    info->width = width_;
    info->height = height_;
    info->referenceWidth = width_;
    info->referenceHeight = height_;
    return S_OK;
  }

  const HostFrame& Frame() const { return frame_; }

 private:
  // Starts at 1 for the creator, and the callers hand that reference to ComPtr with Adopt.
  std::atomic<ULONG> references_{1};
  HostFrame frame_;
  uint32_t fourcc_;
  int width_, height_;
};

// Divides the allocations made since the snapshot by the number of iterations, so 300 allocations
// over 100 frames report 3. The counter covers the whole process, worker threads included. Call it
// right after the timed loop, before any clean-up that might allocate.
void CountPerFrame(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

// ---- Through the colour-converting source -------------------------------------

void ThroughSource(benchmark::State& state, const Format& format, int width, int height, int outWidth, int outHeight) {
  // Declared before the stream, so it is destroyed after it and outlives the source that reads
  // from it.
  auto host = kelvo::ComPtr<RepeatingHost>::Adopt(new RepeatingHost(format, width, height));
  // The plain pointer is kept next to the interface pointer because Control, SetOutputSize,
  // AttachSource and SetTargetFourcc are called on the concrete class, whereas Start and the
  // sample calls go through ICaptureStreamEx as a host would make them.
  auto* object = new kelvo::sources::CColorConverterSourceEx();
  kelvo::ComPtr<ICaptureStreamEx> stream(static_cast<ICaptureStreamEx*>(object));
  // Mode, output size, upstream source and target format are all set before Start.
  int32_t takeMode = 1;
  object->Control(kelvo::control::kTakeMode, &takeMode);
  object->SetOutputSize(outWidth, outHeight);
  object->AttachSource(host.Get());
  object->SetTargetFourcc(kelvo::fourcc::kYV12);
  if (stream->Start() != S_OK) {
    state.SkipWithError("Start failed");
    return;
  }
  // Two frames to make every buffer, then the steady state.
  for (int warm = 0; warm < 2; ++warm) {
    kelvo::SampleRecord* frame = nullptr;
    stream->GetSample(&frame);
    stream->ReleaseSample(frame);
  }
  // The snapshot comes after the two warm-up frames, so buffers created on first use are not
  // charged to the steady state.
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    kelvo::SampleRecord* frame = nullptr;
    stream->GetSample(&frame);
    if (!frame) state.SkipWithError("no frame");
    // Keeps the compiler from treating the frame pointer as unused.
    benchmark::DoNotOptimize(frame);
    stream->ReleaseSample(frame);
  }
  CountPerFrame(state, before);
  // Sent after the counter has been read, so whatever stopping costs is not part of the figures.
  object->Control(kelvo::control::kStopDelivering, nullptr);
}

// The conversion work alone, on the calling thread: where the source's
// time goes when the hand-over between the threads is left out.
void ConversionOnly(benchmark::State& state, const Format& format, int width, int height) {
  auto host = kelvo::ComPtr<RepeatingHost>::Adopt(new RepeatingHost(format, width, height));
  kelvo::sources::FrameConverter converter;
  kelvo::sources::ConversionSettings settings;
  settings.sourceFormat = kelvo::sources::PixelFormatOf(format.fourcc);
  settings.targetFormat = kelvo::sources::pixel_format::kYuv420p;
  // Output size equals input size, so no scaling takes part in this measurement.
  settings.outputWidth = width;
  settings.outputHeight = height;
  converter.Configure(settings);
  // Each frame takes two steps, Convert reading from the host and WriteOutput producing the
  // result. Both run twice here so that first-use buffers exist before the snapshot.
  for (int warm = 0; warm < 2; ++warm) {
    converter.Convert(host.Get());
    converter.WriteOutput();
  }
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    if (!converter.Convert(host.Get())) state.SkipWithError("no conversion");
    benchmark::DoNotOptimize(converter.WriteOutput());
  }
  CountPerFrame(state, before);
}

// ---- The peers, directly ------------------------------------------------------

struct Yuv420Buffers {
  // The declaration order matters: v is sized from u, and the plane pointers are taken from all
  // three vectors after they are constructed.
  std::vector<uint8_t> y, u, v;
  // Four entries, the last one null, to fit libswscale's plane arrays. The pointers can be
  // redirected elsewhere, as MandatoryWork does, while the strides stay the same.
  uint8_t* planes[4];
  int strides[4];
  // Chroma is halved both ways with truncating division, so width and height should be even. For
  // 1920x1080 that gives 2073600 bytes of Y and 960 * 540 = 518400 each of U and V.
  Yuv420Buffers(int width, int height)
      : y(static_cast<size_t>(width) * static_cast<size_t>(height)),
        u(static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2)),
        v(u.size()),
        planes{y.data(), u.data(), v.data(), nullptr},
        strides{width, width / 2, width / 2, 0} {}
};

void Swscale(benchmark::State& state, const Format& format, int width, int height, int outWidth, int outHeight) {
  const HostFrame frame(format, width, height);
  Yuv420Buffers out(outWidth, outHeight);
  // One context serves all frames, so its set-up cost stays out of the timing. The same call
  // covers plain conversion and scaling, depending on whether the two sizes differ.
  SwsContext* context = sws_getContext(width, height, format.av, outWidth, outHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
  // One conversion before the snapshot, so anything libswscale allocates on its first frame is not
  // counted.
  sws_scale(context, frame.planes, frame.strides, 0, height, out.planes, out.strides);
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    sws_scale(context, frame.planes, frame.strides, 0, height, out.planes, out.strides);
    // Makes the compiler assume the output is read, so the writes of each iteration count as
    // needed.
    benchmark::ClobberMemory();
  }
  CountPerFrame(state, before);
  sws_freeContext(context);
}

// The bare libyuv call with source and destination already in place. It is the denominator for the
// BGRA source and for the mandatory passes.
void BM_LibyuvBgraToI420_1080p(benchmark::State& state) {
  const HostFrame frame(kBgra, 1920, 1080);
  Yuv420Buffers out(1920, 1080);
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    libyuv::ARGBToI420(frame.planes[0], frame.strides[0], out.planes[0], out.strides[0], out.planes[1], out.strides[1],
                       out.planes[2], out.strides[2], 1920, 1080);
    benchmark::ClobberMemory();
  }
  CountPerFrame(state, before);
}

// ---- The work the source must do, without the source ------------------------
// One frame's mandatory passes back to back on one thread: the host frame
// copied into a private block, converted from there by libyuv, and the
// result copied into the frame handed out (colour planes and alpha for
// BGRA, as the planar frame layout has it; colour planes otherwise). What
// the source adds beyond these is its own overhead.

void ConvertWithLibyuv(const Format& format, const uint8_t* const planes[4], const int strides[4], Yuv420Buffers& out,
                       int width, int height) {
  // Any format other than BGRA, YUY2 and UYVY falls through to the NV12 branch, so a new Format
  // needs its own case here.
  if (format.fourcc == kBgra.fourcc) {
    libyuv::ARGBToI420(planes[0], strides[0], out.planes[0], out.strides[0], out.planes[1], out.strides[1],
                       out.planes[2], out.strides[2], width, height);
  } else if (format.fourcc == kYuy2.fourcc) {
    libyuv::YUY2ToI420(planes[0], strides[0], out.planes[0], out.strides[0], out.planes[1], out.strides[1],
                       out.planes[2], out.strides[2], width, height);
  } else if (format.fourcc == kUyvy.fourcc) {
    libyuv::UYVYToI420(planes[0], strides[0], out.planes[0], out.strides[0], out.planes[1], out.strides[1],
                       out.planes[2], out.strides[2], width, height);
  } else {
    // A single copy of the luma plane works only because source and destination strides both equal
    // the width.
    std::memcpy(out.planes[0], planes[0], static_cast<size_t>(width) * static_cast<size_t>(height));
    // The width is counted in UV pairs, not bytes: 960 pairs in each of 540 rows for a 1080p
    // frame.
    libyuv::SplitUVPlane(planes[1], strides[1], out.planes[1], out.strides[1], out.planes[2], out.strides[2], width / 2,
                         height / 2);
  }
}

void MandatoryWork(benchmark::State& state, const Format& format, int width, int height) {
  const HostFrame host(format, width, height);
  std::vector<uint8_t> copy(host.storage.size());
  const uint8_t* copyPlanes[4] = {copy.data(), nullptr, nullptr, nullptr};
  // The copy has the same layout as the host's storage, so the chroma plane lies at the same
  // offset, 2073600 bytes for NV12 at 1080p. The host's strides can be reused for the same reason.
  if (format.planes == 2) copyPlanes[1] = copy.data() + (host.planes[1] - host.planes[0]);
  const bool withAlpha = format.fourcc == kBgra.fourcc;
  const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Y, U and V take one and a half times the luma size. At 1080p that is 3110400 bytes, and the
  // alpha plane of BGRA raises it to 5184000.
  const size_t frameBytes = lumaBytes * 3 / 2 + (withAlpha ? lumaBytes : 0);
  Yuv420Buffers converted(width, height);
  // Filled with 255 once. The conversion writes only the colour planes, so the alpha plane behind
  // them stays opaque and is just copied along on each frame.
  std::vector<uint8_t> convertedBlock(frameBytes, 255);
  std::vector<uint8_t> output(frameBytes);
  // Redirects the planes into one contiguous block, Y then U then V, so that the hand-out step is
  // a single memcpy.
  converted.planes[0] = convertedBlock.data();
  converted.planes[1] = converted.planes[0] + lumaBytes;
  converted.planes[2] = converted.planes[1] + lumaBytes / 4;
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    std::memcpy(copy.data(), host.storage.data(), copy.size());
    ConvertWithLibyuv(format, copyPlanes, host.strides, converted, width, height);
    std::memcpy(output.data(), convertedBlock.data(), frameBytes);
    benchmark::ClobberMemory();
  }
  CountPerFrame(state, before);
}

void BM_SourceBgra_1080p(benchmark::State& state) { ThroughSource(state, kBgra, 1920, 1080, 1920, 1080); }
void BM_SwscaleBgra_1080p(benchmark::State& state) { Swscale(state, kBgra, 1920, 1080, 1920, 1080); }
// The host delivers 2560x1440 and the source is asked for 1920x1080, so scaling is part of the
// measured work.
void BM_SourceBgra_1440pTo1080p(benchmark::State& state) { ThroughSource(state, kBgra, 2560, 1440, 1920, 1080); }
void BM_SwscaleBgra_1440pTo1080p(benchmark::State& state) { Swscale(state, kBgra, 2560, 1440, 1920, 1080); }
void BM_ConversionOnlyBgra_1080p(benchmark::State& state) { ConversionOnly(state, kBgra, 1920, 1080); }
void BM_MandatoryWorkBgra_1080p(benchmark::State& state) { MandatoryWork(state, kBgra, 1920, 1080); }
void BM_ConversionOnlyNv12_1080p(benchmark::State& state) { ConversionOnly(state, kNv12, 1920, 1080); }
void BM_MandatoryWorkYuy2_1080p(benchmark::State& state) { MandatoryWork(state, kYuy2, 1920, 1080); }
void BM_MandatoryWorkUyvy_1080p(benchmark::State& state) { MandatoryWork(state, kUyvy, 1920, 1080); }
void BM_MandatoryWorkNv12_1080p(benchmark::State& state) { MandatoryWork(state, kNv12, 1920, 1080); }
void BM_SourceYuy2_1080p(benchmark::State& state) { ThroughSource(state, kYuy2, 1920, 1080, 1920, 1080); }
void BM_SwscaleYuy2_1080p(benchmark::State& state) { Swscale(state, kYuy2, 1920, 1080, 1920, 1080); }
void BM_SourceUyvy_1080p(benchmark::State& state) { ThroughSource(state, kUyvy, 1920, 1080, 1920, 1080); }
void BM_SwscaleUyvy_1080p(benchmark::State& state) { Swscale(state, kUyvy, 1920, 1080, 1920, 1080); }
void BM_SourceNv12_1080p(benchmark::State& state) { ThroughSource(state, kNv12, 1920, 1080, 1920, 1080); }
void BM_SwscaleNv12_1080p(benchmark::State& state) { Swscale(state, kNv12, 1920, 1080, 1920, 1080); }

// The source's work happens on its worker: wall-clock time per frame.
BENCHMARK(BM_LibyuvBgraToI420_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseRealTime also appends "/real_time" to the benchmark's name, and the ratio pairs in main are
// written with that suffix. Dropping it here would leave the pairs naming a benchmark that does
// not exist.
BENCHMARK(BM_SourceBgra_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleBgra_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceBgra_1440pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleBgra_1440pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConversionOnlyBgra_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MandatoryWorkBgra_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConversionOnlyNv12_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MandatoryWorkYuy2_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MandatoryWorkUyvy_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MandatoryWorkNv12_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceYuy2_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleYuy2_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceUyvy_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleUyvy_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceNv12_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleNv12_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Runs before the benchmarks create any converter object.
  kelvo::com::OnProcessAttach();
  benchmark::Initialize(&argc, argv);
  // Targets: BGRA 1080p within 1.6 of libyuv alone and at most 0.25 of
  // libswscale; the resize path and the general path at most 0.5 of
  // libswscale.
  kelvo::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_SourceBgra_1080p/real_time", "BM_LibyuvBgraToI420_1080p/real_time"},
      {"BM_SourceBgra_1080p/real_time", "BM_SwscaleBgra_1080p/real_time"},
      {"BM_SourceBgra_1440pTo1080p/real_time", "BM_SwscaleBgra_1440pTo1080p/real_time"},
      {"BM_SourceYuy2_1080p/real_time", "BM_SwscaleYuy2_1080p/real_time"},
      {"BM_SourceUyvy_1080p/real_time", "BM_SwscaleUyvy_1080p/real_time"},
      {"BM_SourceNv12_1080p/real_time", "BM_SwscaleNv12_1080p/real_time"},
      // The passes the source must make, against the peers: how near the
      // targets any implementation of them can come on this machine.
      {"BM_MandatoryWorkBgra_1080p/real_time", "BM_LibyuvBgraToI420_1080p/real_time"},
      {"BM_MandatoryWorkYuy2_1080p/real_time", "BM_SwscaleYuy2_1080p/real_time"},
      {"BM_MandatoryWorkUyvy_1080p/real_time", "BM_SwscaleUyvy_1080p/real_time"},
      {"BM_MandatoryWorkNv12_1080p/real_time", "BM_SwscaleNv12_1080p/real_time"},
      // The source's own overhead over the passes it must make.
      {"BM_SourceBgra_1080p/real_time", "BM_MandatoryWorkBgra_1080p/real_time"},
      {"BM_ConversionOnlyBgra_1080p/real_time", "BM_MandatoryWorkBgra_1080p/real_time"},
      {"BM_SourceYuy2_1080p/real_time", "BM_MandatoryWorkYuy2_1080p/real_time"},
      {"BM_SourceUyvy_1080p/real_time", "BM_MandatoryWorkUyvy_1080p/real_time"},
      {"BM_SourceNv12_1080p/real_time", "BM_MandatoryWorkNv12_1080p/real_time"},
      {"BM_ConversionOnlyNv12_1080p/real_time", "BM_MandatoryWorkNv12_1080p/real_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
