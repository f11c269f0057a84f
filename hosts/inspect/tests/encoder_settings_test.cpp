// The encoders' settings text found in codec headers or a packet, boiled
// down to rate control and key frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder_settings.h"

namespace kelvo::inspect {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(EncoderSettings, FindsAndBoilsDownTheSettingsText) {
  // A user-data SEI: start code, NAL header, payload type and size, a
  // 16-byte identifier, then the text up to its terminating zero.
  const std::string sei = std::string("\0\0\0\1\x06\x05\xff\x10", 8) + std::string(16, '\x7f');
  const struct {
    const char* name;
    std::string bytes;
    const char* settings;
  } cases[] = {
      {"libx264 quality",
       sei +
           "x264 - core 164 r3095 baee400 - H.264/MPEG-4 AVC codec - options: cabac=1 ref=1 bframes=0 keyint=90 "
           "keyint_min=9 rc=crf mbtree=0 crf=23.0 qcomp=0.60 vbv_maxrate=900 vbv_bufsize=1800" +
           std::string("\0\x80\0\0\0\1\x65\x88", 8),
       "x264 core 164: bframes=0 keyint=90 rc=crf crf=23.0 vbv_maxrate=900 vbv_bufsize=1800"},
      {"libx265 average rate, dashes in the names",
       sei +
           "x265 (build 199) - 3.5:[Linux][GCC 12.2.0][64 bit] 8bit - H.265/HEVC codec - options: "
           "cpuid=1111039 keyint=60 min-keyint=6 bframes=0 rc=abr bitrate=2000 vbv-maxrate=2500 vbv-bufsize=5000" +
           std::string("\0\x80", 2),
       "x265 build 199: keyint=60 bframes=0 rc=abr bitrate=2000 vbv_maxrate=2500 vbv_bufsize=5000"},
      {"a text without options", "x264 - core 152", "x264 core 152"},
      {"no settings text", std::string("\0\0\0\1\x67\x64\0\x1e", 8), ""},
      {"another encoder's text", "Lavc60.31.102 libx264 - options: crf=23.0", ""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    EXPECT_EQ(EncoderSettingsIn(bytes), c.settings) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::inspect
