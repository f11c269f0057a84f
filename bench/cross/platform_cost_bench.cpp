// What one frame costs in the two outside paths that every recording runs:
// Qv_Image's BGRA to YV12 conversion (libyuv) of a 1920x1080 picture and
// the 'C264' plug-in's encoding (libx264) of a moving 1280x720 picture,
// loaded by path from Plugins/ as the engine loads it. Prints one line per
// figure, "<name> <milliseconds per frame>", the best of several rounds;
// bench/windows_vs_linux.sh runs the Linux and the Windows build and divides.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dynamic_library.h"
#include "kelvo/encoder_plugin.h"
#include "kelvo/identifiers.h"
#include "qv_image.h"
#include "qv_log.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A deterministic texture with some structure, so that neither the
// converter nor the encoder meets a flat picture.
std::vector<uint8_t> Texture(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  uint32_t state = seed;
  for (size_t i = 0; i < bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    out[i] = static_cast<uint8_t>((i / 7) % 200 + (state >> 28));
  }
  return out;
}

double ConversionMilliseconds(int rounds, int framesPerRound) {
  constexpr int32_t kWidth = 1920;
  constexpr int32_t kHeight = 1080;
  const std::vector<uint8_t> bgra = Texture(static_cast<size_t>(kWidth) * kHeight * 4, 1);
  std::vector<uint8_t> block(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < framesPerRound; ++i) {
      if (QvImage_BgraToYv12(bgra.data(), block.data(), kWidth, kHeight) != 0) return -1.0;
    }
    best = std::min(best, MillisecondsSince(start) / framesPerRound);
  }
  return best;
}

struct Encoder {
  const kelvo::EncoderInfo* info = nullptr;
  void* handle = nullptr;
  ~Encoder() {
    if (handle) info->destroyEncoder(handle);
  }
};

// Found as the engine finds it: below the log service's plug-in base folder.
const kelvo::EncoderInfo* FindC264() {
  KelvoChar base[1024] = {};
  if (QvLog_GetPluginBaseFolder(base, 1023) != 0) return nullptr;
  const std::string path =
      kelvo::common::ToAnsi(base) + "/Plugins/" + kelvo::common::PlatformLibraryFileName("C264Encoder.dll");
  kelvo::common::LibraryHandle library = kelvo::common::LoadLibraryByPath(path.c_str());
  if (!library) return nullptr;
  auto getEncoders = reinterpret_cast<kelvo::GetEncodersFn>(kelvo::common::FindExport(library, "GetEncoders"));
  if (!getEncoders) return nullptr;
  for (const kelvo::EncoderInfo* record = getEncoders(); record->fourcc != 0; ++record) {
    if (record->fourcc == kelvo::fourcc::kSoftwareH264) return record;
  }
  return nullptr;
}

// Wall time per frame over a run that includes the drain, so frames held in
// libx264's look-ahead and frame threads are paid for.
double EncodeMilliseconds(const kelvo::EncoderInfo& info, int rounds, int framesPerRound) {
  constexpr int32_t kWidth = 1280;
  constexpr int32_t kHeight = 720;
  const std::vector<uint8_t> texture = Texture(static_cast<size_t>(kWidth + 512) * kHeight, 2);
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 128);
  kelvo::SampleRecord frame{};
  frame.mediaType = kelvo::kMediaTypeVideo;
  frame.formatKind = kelvo::kFormatKindPlanar;
  frame.planar.width = kWidth;
  frame.planar.height = kHeight;
  frame.planar.planes[0] = pixels.data();
  frame.planar.planes[2] = pixels.data() + kWidth * kHeight;
  frame.planar.planes[1] = frame.planar.planes[2] + kWidth * kHeight / 4;
  frame.planar.strides[0] = kWidth;
  frame.planar.strides[1] = frame.planar.strides[2] = kWidth / 2;
  frame.duration = 333333;

  auto params = std::make_unique<kelvo::EncoderParams>();
  params->video.fourcc = kelvo::fourcc::kSoftwareH264;
  params->video.width = kWidth;
  params->video.height = kHeight;
  params->video.frameRate = 30.0;
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    Encoder encoder{&info, info.createEncoder(kelvo::fourcc::kSoftwareH264, params.get())};
    if (!encoder.handle) return -1.0;
    int packets = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < framesPerRound; ++i) {
      // The picture scrolls 4 pixels a frame: motion for the search to find.
      for (int32_t row = 0; row < kHeight; ++row) {
        std::memcpy(pixels.data() + static_cast<size_t>(row) * kWidth,
                    texture.data() + static_cast<size_t>(row) * (kWidth + 512) + (i * 4) % 512, kWidth);
      }
      frame.presentationTime = frame.decodeTime = static_cast<int64_t>(i) * 333333;
      kelvo::SampleRecord* packet = nullptr;
      info.encodeSample(encoder.handle, &frame, &packet, nullptr);
      if (packet) ++packets;
    }
    // The engine's drain input for 'C264': its own frame with duration -101.
    frame.duration = -101;
    for (int i = 0; i < 100 && packets < framesPerRound; ++i) {
      kelvo::SampleRecord* packet = nullptr;
      info.encodeSample(encoder.handle, &frame, &packet, nullptr);
      if (!packet) break;
      ++packets;
    }
    frame.duration = 333333;
    if (packets != framesPerRound) return -1.0;
    best = std::min(best, MillisecondsSince(start) / framesPerRound);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;  // more rounds: steadier figures
  const double conversion = ConversionMilliseconds(5 * scale, 40);
  if (conversion < 0) {
    std::fprintf(stderr, "platform_cost_bench: QvImage_BgraToYv12 refused the picture\n");
    return 1;
  }
  std::printf("conversion_bgra_1080p_to_yv12 %.4f\n", conversion);
  std::fflush(stdout);
  const kelvo::EncoderInfo* c264 = FindC264();
  if (!c264) {
    std::fprintf(stderr, "platform_cost_bench: no 'C264' encoder in Plugins/\n");
    return 1;
  }
  const double encode = EncodeMilliseconds(*c264, 3 * scale, 120);
  if (encode < 0) {
    std::fprintf(stderr, "platform_cost_bench: the 'C264' encoder did not give one packet per frame\n");
    return 1;
  }
  std::printf("c264_encode_720p %.4f\n", encode);
  return 0;
}
