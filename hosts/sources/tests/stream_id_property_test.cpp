// Each host stream answers the stream id property, and only that one: the
// data streams with their kind (the muxer's sidecar names them by it), the
// test pattern with the id it was given, the others with 0.
#include "stream_id_property.h"

#include <gtest/gtest.h>

#include <memory>

#include "cursor_stream.h"
#include "data_item_stream.h"
#include "recording_clock.h"
#include "sine_audio_stream.h"
#include "stream_id_expectations.h"
#include "test_pattern_stream.h"

namespace kelvo::host {
namespace {

TEST(StreamIdProperty, EachHostStreamAnswersItsOwnIdAndNothingElse) {
  TestPatternSettings pattern;
  pattern.width = 16;
  pattern.height = 16;
  pattern.streamId = 7;
  const auto clock = std::make_shared<RecordingClock>();
  const struct {
    const char* name;
    Ref<ICaptureStreamProperty> stream;
    int32_t id;
  } cases[] = {
      {"test pattern",
       TestPatternStream::Create(pattern, nullptr).As<ICaptureStreamProperty>(IID_ICaptureStreamProperty), 7},
      {"keys", DataItemStream::Create(fourcc::kKeyboard, clock).As<ICaptureStreamProperty>(IID_ICaptureStreamProperty),
       static_cast<int32_t>(fourcc::kKeyboard)},
      {"markers", DataItemStream::Create(fourcc::kMarker, clock).As<ICaptureStreamProperty>(IID_ICaptureStreamProperty),
       static_cast<int32_t>(fourcc::kMarker)},
      {"cursor", CursorStream::Create().As<ICaptureStreamProperty>(IID_ICaptureStreamProperty), 0},
      {"sine", SineAudioStream::Create({}).As<ICaptureStreamProperty>(IID_ICaptureStreamProperty), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.stream);
    ExpectAnswersOnlyTheStreamId(*c.stream.Get(), c.id);
  }
}

}  // namespace
}  // namespace kelvo::host
