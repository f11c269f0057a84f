// The README's host snippet records a real file exactly as written: a
// Matroska file that ffprobe reads, with an H.264 video stream of the
// source's size and frames in it. The snippet's code block is this test's
// body; its headers are included here first, so that its own #include
// lines inside the body find them already read.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <kelvo/kelvo.h>

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// A host's uncompressed 'YV12' video stream: a bright bar moving over grey.
class Yv12HostStream final : public ICaptureStreamEx {
 public:
  Yv12HostStream() : pixels_(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128) {
    frame_.mediaType = kelvo::kMediaTypeVideo;
    frame_.formatKind = kelvo::kFormatKindPlanar;
    kelvo::PlanarView& planar = frame_.planar;
    planar.width = kWidth;
    planar.height = kHeight;
    planar.planes[0] = pixels_.data();
    planar.planes[2] = planar.planes[0] + kWidth * kHeight;  // V before U, as in YV12
    planar.planes[1] = planar.planes[2] + kWidth * kHeight / 4;
    planar.strides[0] = kWidth;
    planar.strides[1] = planar.strides[2] = kWidth / 2;
  }

  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (std::memcmp(&iid, &kelvo::IID_IUnknown, sizeof iid) == 0 ||
        std::memcmp(&iid, &kelvo::IID_ICaptureStreamEx, sizeof iid) == 0) {
      *out = static_cast<ICaptureStreamEx*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return ++references_; }
  ULONG Release() noexcept override { return --references_; }  // lives on the test's stack

  HRESULT Init() noexcept override { return S_OK; }
  HRESULT Start() noexcept override { return S_OK; }
  HRESULT GetSample(kelvo::SampleRecord** sample) noexcept override {
    if (!sample) return E_POINTER;
    uint8_t* luma = frame_.planar.planes[0];
    std::memset(luma, 128, static_cast<size_t>(kWidth) * kHeight);
    const int32_t column = (taken_ * 4) % kWidth;
    for (int32_t row = 0; row < kHeight; ++row) std::memset(luma + row * kWidth + column, 235, 4);
    ++taken_;
    *sample = &frame_;
    return S_OK;
  }
  HRESULT ReleaseSample(kelvo::SampleRecord*) noexcept override { return S_OK; }
  HRESULT GetInfo(kelvo::StreamInfo* info) noexcept override {
    if (!info) return E_POINTER;
    *info = kelvo::StreamInfo{};
    info->streamType = kelvo::kStreamTypeVideo;
    info->fourcc = kelvo::fourcc::kYV12;
    info->width = info->referenceWidth = kWidth;
    info->height = info->referenceHeight = kHeight;
    return S_OK;
  }

  ULONG References() const { return references_.load(); }
  int Taken() const { return taken_; }

 private:
  std::atomic<ULONG> references_{1};
  std::vector<uint8_t> pixels_;
  kelvo::SampleRecord frame_{};
  int taken_ = 0;
};

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

TEST(ReadmeHostSnippet, RecordsAFileThatFfprobeReadsAtTheSourcesSize) {
  std::filesystem::remove("out.mkv");
  Yv12HostStream stream;
  IUnknown* myVideoStream = &stream;
  {
#include "readme_host_snippet.inc"
  } EXPECT_GT(stream.Taken(), 0)
      << "the engine took frames from the stream";
  EXPECT_EQ(stream.References(), 1u) << "the engine let go of the host's stream";
  ASSERT_TRUE(std::filesystem::exists("out.mkv")) << "the snippet wrote no file";
  const std::string probe = CommandOutput(
      "ffprobe -v error -count_frames -select_streams v:0 "
      "-show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 out.mkv");
  int width = 0;
  int height = 0;
  int frames = 0;
  char codec[32] = {};
  ASSERT_EQ(std::sscanf(probe.c_str(), "%31[^,],%d,%d,%d", codec, &width, &height, &frames), 4) << probe;
  EXPECT_STREQ(codec, "h264");
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_GT(frames, 0);
  std::filesystem::remove("out.mkv");
}

}  // namespace
