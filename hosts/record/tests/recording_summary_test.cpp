// The summary's encoder line says what the recorder asked of the encoder.
#include <gtest/gtest.h>

#include "recording_summary.h"

namespace kelvo::record {
namespace {

// Each case starts from fresh RecordOptions and its setter changes a few fields, so whatever a
// setter leaves alone shows up in the expected line as a default. The comparison is exact, down to
// the two leading spaces and the newline.
TEST(RecordingSummary, TheEncoderLineSaysWhatWasAsked) {
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(RecordOptions&);
    const char* line;
  } cases[] = {
      {"defaults", [](RecordOptions&) {},
       "  video encoder: C264 asked for preset default, the encoder's default rate control, "
       "the default key-frame interval\n"},
      {"quality and key frames",
       [](RecordOptions& o) {
         o.encoderSpeed = 1;
         o.quality = 18.5;
         o.keyframeSeconds = 2;
       },
       "  video encoder: C264 asked for preset ultrafast, crf 18.5, a key frame every 2 s\n"},
      {"an average rate capped at itself over a second",
       [](RecordOptions& o) {
         // The code is stored lowest byte first: 0x43, 0x32, 0x36, 0x35 read as C, 2, 6, 5.
         o.encoder = 0x35363243;  // 'C265'
         // Only the average rate is set, yet the line must also show a cap of 2500 kbit/s over
         // 2500 kbit, which is one second at that rate.
         o.bitRateKbps = 2500;
       },
       "  video encoder: C265 asked for preset default, 2500 kbit/s, at most 2500 kbit/s over 2500 kbit, "
       "the default key-frame interval\n"},
      {"a capped quality with its buffer",
       [](RecordOptions& o) {
         o.quality = 30;
         o.maxRateKbps = 4000;
         o.bufferKbits = 8000;
       },
       "  video encoder: C264 asked for preset default, crf 30, at most 4000 kbit/s over 8000 kbit, "
       "the default key-frame interval\n"},
  };
  for (const auto& c : cases) {
    RecordOptions options;
    c.set(options);
    EXPECT_EQ(VideoEncoderLine(options), c.line) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::record
