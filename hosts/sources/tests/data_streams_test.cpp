// The host's data streams: the recording clock cuts paused time and tells
// no running time before start or while paused, keys get their names,
// scripted keystrokes and markers come due on that time line with their
// documented payloads, pushed items are stamped and queued, a stop ends a
// waiting reader, and the cursor stream hands a shape and an event out only once.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <vector>

#include "cursor_stream.h"
#include "data_item_stream.h"
#include "data_payloads.h"
#include "fake_clock.h"
#include "recording_clock.h"
#include "synthetic_schedules.h"

namespace kelvo::host {
namespace {

std::string PayloadOf(const SampleRecord* sample) {
  return std::string(reinterpret_cast<const char*>(sample->data.payload), sample->data.length);
}

TEST(RecordingClock, CutsPausedTime) {
  FakeClock clock;
  RecordingClock recording(clock.Fn());
  EXPECT_EQ(recording.Now100ns(), 0);
  recording.Start();
  clock.Advance(1000000000);
  recording.Pause();
  clock.Advance(2000000000);
  EXPECT_EQ(recording.Now100ns(), 10000000) << "frozen while paused";
  recording.Resume();
  clock.Advance(500000000);
  EXPECT_EQ(recording.Now100ns(), 15000000);
}

TEST(RecordingClock, RunningTimeOnlyWhileRunning) {
  FakeClock clock;
  RecordingClock recording(clock.Fn());
  EXPECT_EQ(recording.RunningNow100ns(), std::nullopt) << "before start";
  recording.Start();
  clock.Advance(1000000000);
  EXPECT_EQ(recording.RunningNow100ns(), std::optional<int64_t>(10000000));
  recording.Pause();
  clock.Advance(2000000000);
  EXPECT_EQ(recording.RunningNow100ns(), std::nullopt) << "while paused";
  recording.Resume();
  clock.Advance(500000000);
  EXPECT_EQ(recording.RunningNow100ns(), std::optional<int64_t>(15000000));
}

TEST(KeysymName, CharacterNameOrHex) {
  EXPECT_EQ(KeysymName(0x20), "space");
  EXPECT_EQ(KeysymName('k'), "k");
  EXPECT_EQ(KeysymName('~'), "~");
  EXPECT_EQ(KeysymName(0xFF0D), "Return");
  EXPECT_EQ(KeysymName(0xFFE1), "Shift_L");
  EXPECT_EQ(KeysymName(0x7F), "0x007f");
  EXPECT_EQ(KeysymName(0x1F), "0x001f");
}

TEST(DataItemStream, ScriptedKeysComeDueOnTheRecordingTimeLine) {
  FakeClock clock;
  auto recording = std::make_shared<RecordingClock>(clock.Fn());
  Ref<DataItemStream> keys =
      DataItemStream::Create(fourcc::kKeyboard, recording, std::make_unique<SyntheticKeySchedule>());
  StreamInfo info{};
  keys->GetInfo(&info);
  EXPECT_EQ(info.streamType, kStreamTypeExtraData);
  EXPECT_EQ(info.fourcc, fourcc::kKeyboard);

  recording->Start();
  clock.Advance(700000000);  // 0.7 s: the first key went down at 0.5 s and up at 0.62 s
  SampleRecord* sample = nullptr;
  ASSERT_EQ(keys->GetSample(&sample), S_OK);
  EXPECT_EQ(sample->presentationTime, 5000000);
  EXPECT_EQ(PayloadOf(sample), R"({"event":"down","key":"k","keysym":107,"keycode":0,"origin":"synthetic"})");
  ASSERT_EQ(keys->GetSample(&sample), S_OK);
  EXPECT_EQ(sample->presentationTime, 6200000);
  EXPECT_NE(PayloadOf(sample).find(R"("event":"up")"), std::string::npos);

  // The next key is due at 0.9 s: the reader waits until the engine stops the stream.
  auto waiting = std::async(std::launch::async, [&] { return keys->GetSample(&sample); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  keys->Control(control::kStopDelivering, nullptr);
  EXPECT_EQ(waiting.get(), E_FAIL);
  EXPECT_EQ(keys->ItemsDelivered(), 2);
}

TEST(DataItemStream, PushedItemsAreStampedAndDroppedWhilePaused) {
  FakeClock clock;
  auto recording = std::make_shared<RecordingClock>(clock.Fn());
  Ref<DataItemStream> markers = DataItemStream::Create(fourcc::kMarker, recording);
  markers->Push("before start");
  recording->Start();
  clock.Advance(300000000);
  markers->Push("first");
  recording->Pause();
  markers->Push("while paused");
  recording->Resume();
  clock.Advance(100000000);
  markers->Push("second");
  SampleRecord* sample = nullptr;
  ASSERT_EQ(markers->GetSample(&sample), S_OK);
  EXPECT_EQ(PayloadOf(sample), "first");
  EXPECT_EQ(sample->presentationTime, 3000000);
  ASSERT_EQ(markers->GetSample(&sample), S_OK);
  EXPECT_EQ(PayloadOf(sample), "second");
  EXPECT_EQ(sample->presentationTime, 4000000);
}

TEST(SyntheticMarkers, OneNumberedMarkerPerSecond) {
  SyntheticMarkerSchedule schedule;
  EXPECT_EQ(schedule.NextTime100ns(), 10000000);
  EXPECT_EQ(schedule.TakeNext(), R"({"marker":1,"label":"marker 1"})");
  EXPECT_EQ(schedule.NextTime100ns(), 20000000);
}

TEST(MarkerPayloads, TheTextAndTheOriginAppearOnlyWhenGiven) {
  const struct {
    const char* label;
    const char* origin;
    const char* payload;
  } cases[] = {
      {"intro \"1\"", "line", R"({"marker":1001,"label":"intro \"1\"","origin":"line"})"},
      {"", "signal", R"({"marker":1001,"origin":"signal"})"},
      {"marker 1001", "", R"({"marker":1001,"label":"marker 1001"})"},
      // Escapes, and a byte that is not UTF-8 replaced so that the payload still parses.
      {"a\\b\n\x01\xFF", "", "{\"marker\":1001,\"label\":\"a\\\\b\\n\\u0001\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkerPayload(1001, c.label, c.origin), c.payload);
}

TEST(CursorStream, ShapeAndEventTravelOnce) {
  FakeClock clock;
  Ref<CursorStream> cursor = CursorStream::Create(clock.Fn());
  CursorShape shape;
  shape.width = 2;
  shape.height = 1;
  shape.bgra = {1, 2, 3, 255, 4, 5, 6, 255};
  cursor->Publish({10, 20, true, kCursorPress | 1}, &shape);
  cursor->Publish({11, 21, true, 0});  // the newest state, the earlier event and shape still pending

  SampleRecord* sample = nullptr;
  ASSERT_EQ(cursor->GetSample(&sample), S_OK);
  ASSERT_NE(sample, nullptr);
  ASSERT_EQ(sample->data.length, 44) << "the payload is the record; the shape lies behind its address";
  CursorPayload payload;
  std::memcpy(&payload, sample->data.payload, sizeof payload);
  EXPECT_EQ(payload.x, 11);
  EXPECT_EQ(payload.y, 21);
  EXPECT_EQ(payload.event, kCursorPress | 1);
  EXPECT_EQ(payload.flags, kCursorVisible);
  EXPECT_EQ(payload.shapeWidth, 2);
  EXPECT_EQ(payload.shapeBytes, 8);
  uint8_t* shapeBytes = payload.shape;  // a copy: the packed field is not aligned
  ASSERT_NE(shapeBytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(shapeBytes, shapeBytes + 8), shape.bgra);
  EXPECT_EQ(sample->presentationTime, static_cast<int64_t>(*clock.now / 100));

  cursor->Publish({12, 22, false, 0});
  ASSERT_EQ(cursor->GetSample(&sample), S_OK);
  std::memcpy(&payload, sample->data.payload, sizeof payload);
  EXPECT_EQ(payload.x, 12);
  EXPECT_EQ(payload.event, 0);
  EXPECT_EQ(payload.flags, 0);
  shapeBytes = payload.shape;
  EXPECT_EQ(shapeBytes, nullptr);
  EXPECT_EQ(payload.shapeBytes, 0);
  EXPECT_EQ(sample->data.length, 44);

  // Nothing new: an empty answer after a short wait.
  ASSERT_EQ(cursor->GetSample(&sample), S_OK);
  EXPECT_EQ(sample, nullptr);
  cursor->Control(control::kStopDelivering, nullptr);
  EXPECT_EQ(cursor->GetSample(&sample), E_FAIL);
}

}  // namespace
}  // namespace kelvo::host
