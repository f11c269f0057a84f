// The cursor capture stream's three faces: as a filter it is set up,
// started and stopped by the engine; as a capture stream it passes the
// video frames through and writes the newest cursor state once per frame,
// stamped with the time of taking; as a push-frame handler it writes it
// with the pushed frame's time. Shapes and events are written once; shapes
// are read behind their address, kept safely at any size up to 64 MiB, and
// impossible ones are ignored.
#include "sources/cursor_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "common/com_ptr.h"
#include "cursor_doubles.h"
#include "host_video_stream.h"
#include "kelvo/identifiers.h"
#include "runtime/clock.h"
#include "support/interface_checks.h"
#include "support/log_capture.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

// Each byte is 7 more than the one before, modulo 256: seed 1 gives 1, 8, 15. Shapes made from
// seeds 1 and 9 differ at every index, so one cannot pass for the other.
std::vector<uint8_t> ShapeBytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The rig queues a single video frame while several tests take two or three, so the double has to
// repeat it.
HostVideoOptions VideoOptions() {
  HostVideoOptions options;
  options.fourcc = fourcc::kYV12;
  options.width = 64;
  options.height = 36;
  options.repeatLastFrame = true;
  return options;
}

// The engine's set-up of a cursor stream with a video stream.
class CursorRig {
 public:
  // Only connects the streams and sets the stream id. Init and Start are left to each test,
  // because several of them check what happens between those steps.
  explicit CursorRig(bool withVideo = true)
      : cursor_(ComPtr<CursorHostStream>::Adopt(new CursorHostStream())),
        video_(ComPtr<HostVideoStream>::Adopt(new HostVideoStream(VideoOptions()))),
        muxer_(ComPtr<CursorMuxerStream>::Adopt(new CursorMuxerStream())) {
    auto* object = new sources::CCursorCapture();
    // filter_ holds the reference; object_ is a plain pointer to the same object, kept to reach
    // the other two interfaces, and is valid only as long as filter_ is.
    filter_ = ComPtr<IEncodeFilter>(static_cast<IEncodeFilter*>(object));
    object_ = object;
    filter_->SetSource(cursor_.Get());
    filter_->SetStreamId(5);
    video_->Queue(MakeHostFrame(MakePattern(0, 64, 36)));
    if (withVideo) filter_->SetSource(video_.Get());
    filter_->SetMuxerStream(muxer_.Get());
  }
  // Stops the filter before the members are released, so a test that leaves early through a fatal
  // check still ends the worker.
  ~CursorRig() {
    if (!stopped_) filter_->Stop();
  }

  void Stop() {
    // Set before the call, so the destructor does not stop the filter a second time even when the
    // expectation fails.
    stopped_ = true;
    EXPECT_EQ(filter_->Stop(), S_OK);
  }

  IEncodeFilter* Filter() { return filter_.Get(); }
  ICaptureStreamEx* Stream() { return static_cast<ICaptureStreamEx*>(object_); }
  ICaptureStreamPushFrameHandler* Handler() { return static_cast<ICaptureStreamPushFrameHandler*>(object_); }
  CursorHostStream& Cursor() { return *cursor_.Get(); }
  HostVideoStream& Video() { return *video_.Get(); }
  CursorMuxerStream& Muxer() { return *muxer_.Get(); }

  // A video frame taken through the capture face.
  void TakeVideoFrame() {
    SampleRecord* frame = nullptr;
    ASSERT_EQ(Stream()->GetSample(&frame), S_OK);
    Stream()->ReleaseSample(frame);
  }
  // total counts the samples given back since the rig was built, not those of this call, so a
  // test's third push passes 3. Waiting for the release makes sure the worker has finished with
  // the sample before the test takes a video frame; without it the frame could still carry the
  // previous state.
  void PushAndWait(const HostCursorSample& cursorSample, int total) {
    Cursor().Push(cursorSample);
    ASSERT_TRUE(Cursor().WaitReleased(total));
  }

 private:
  ComPtr<CursorHostStream> cursor_;
  ComPtr<HostVideoStream> video_;
  ComPtr<CursorMuxerStream> muxer_;
  ComPtr<IEncodeFilter> filter_;
  sources::CCursorCapture* object_;
  bool stopped_ = false;
};

// The shape fields are fixed numbers unrelated to the shape's size. The tests only check that they
// arrive unchanged with a shape and as zeros without one.
HostCursorSample Sample(uint64_t state, int32_t event = 0, std::vector<uint8_t> shape = {}) {
  HostCursorSample cursorSample;
  cursorSample.state = state;
  cursorSample.event = event;
  cursorSample.shape = std::move(shape);
  if (!cursorSample.shape.empty()) cursorSample.shapeFields = {32, 32, 3, 4};
  return cursorSample;
}

}  // namespace

TEST(CursorCapture, AnswersItsThreeFacesWithOneCount) {
  auto* object = new sources::CCursorCapture();
  IUnknown* inner = object->InnerUnknown();
  // A result of 1 shows that a new object starts with a count of 0. The final Release must come
  // back to 0, so the interface queries in between may not leave a reference behind.
  EXPECT_EQ(inner->AddRef(), 1u);
  kelvo::test::ExpectInterfaces(static_cast<IEncodeFilter*>(object), inner, 1u,
                                {
                                    {&kelvo::IID_IUnknown, true},
                                    {&IID_IEncodeFilter, true},
                                    {&IID_ICaptureStreamEx, true},
                                    {&IID_ICaptureStreamPushFrameHandler, true},
                                    {&IID_ICaptureStreamControl, true},
                                    {&IID_IColorConverterFilter, false},
                                    {&IID_IFramePushSource, false},
                                });
  EXPECT_EQ(inner->Release(), 0u);
}

// Reference counts show which streams the filter keeps: 1 is the test's own pointer, 2 means the
// filter holds the stream as well.
TEST(CursorCapture, SetSourceSortsStreamsByKind) {
  auto* object = new sources::CCursorCapture();
  ComPtr<IEncodeFilter> filter(static_cast<IEncodeFilter*>(object));
  auto cursor = ComPtr<CursorHostStream>::Adopt(new CursorHostStream());
  auto video = ComPtr<HostVideoStream>::Adopt(new HostVideoStream(VideoOptions()));
  HostVideoOptions keyboard;
  // Type 0 is also the type this filter reports for itself along with kMouse; the keyboard stream
  // shares it and differs in the fourcc.
  keyboard.streamType = 0;
  keyboard.fourcc = fourcc::kKeyboard;
  auto keys = ComPtr<HostVideoStream>::Adopt(new HostVideoStream(keyboard));
  HostVideoOptions audio;
  audio.streamType = 3;
  auto sound = ComPtr<HostVideoStream>::Adopt(new HostVideoStream(audio));

  EXPECT_EQ(filter->SetSource(cursor.Get()), S_OK);
  EXPECT_EQ(cursor->References(), 2u);
  EXPECT_EQ(filter->SetSource(video.Get()), S_OK);
  EXPECT_EQ(video->References(), 2u);
  EXPECT_EQ(filter->SetSource(keys.Get()), E_FAIL);
  EXPECT_EQ(filter->SetSource(sound.Get()), E_FAIL);
  EXPECT_EQ(filter->SetSource(nullptr), E_FAIL);
  // A refused stream must not be held on to.
  EXPECT_EQ(keys->References(), 1u);
  auto secondVideo = ComPtr<HostVideoStream>::Adopt(new HostVideoStream(VideoOptions()));
  EXPECT_EQ(filter->SetSource(secondVideo.Get()), S_OK);
  EXPECT_EQ(video->References(), 1u);  // the earlier one is let go
  StreamInfo info{};
  EXPECT_EQ(object->GetInfo(&info), S_OK);  // passed to the video source
  EXPECT_EQ(info.fourcc, fourcc::kYV12);
  // Neither Init nor Start has run, so destruction alone has to let go of both sources.
  filter.Reset();
  EXPECT_EQ(cursor->References(), 1u);
  EXPECT_EQ(secondVideo->References(), 1u);
}

// Walks the filter's calls before and after Init. Output variables are filled with marker values
// first, so that "writes null", "writes zeros" and "writes nothing" can be told apart.
TEST(CursorCapture, FilterFaceSlotsAndRecords) {
  CursorRig rig;
  IEncodeFilter* filter = rig.Filter();
  SettingsHead head{};
  // With every byte preset, the memcmp below passes only if GetSettings writes the whole record,
  // zero fields included.
  std::memset(&head, 0xAB, sizeof head);
  ASSERT_EQ(filter->GetSettings(&head), S_OK);
  SettingsHead expected{};
  expected.streamType = 0;
  expected.fourcc = fourcc::kMouse;
  EXPECT_EQ(std::memcmp(&head, &expected, sizeof head), 0);
  // The address 1 is only a marker and is never dereferenced. GetCodecHeader has to replace it
  // with null, while GetSource further down has to leave it alone.
  CodecHeader* header = reinterpret_cast<CodecHeader*>(1);
  ASSERT_EQ(filter->GetCodecHeader(&header), S_OK);
  EXPECT_EQ(header, nullptr);  // before Init
  // Slots without an operation: S_OK, nothing written.
  ICaptureStreamEx* source = reinterpret_cast<ICaptureStreamEx*>(1);
  int32_t muxerType = 77;
  EXPECT_EQ(filter->GetSource(&source), S_OK);
  EXPECT_EQ(source, reinterpret_cast<ICaptureStreamEx*>(1));
  EXPECT_EQ(filter->SetMuxerType(3), S_OK);
  EXPECT_EQ(filter->GetMuxerType(&muxerType), S_OK);
  EXPECT_EQ(muxerType, 77);
  EXPECT_EQ(filter->SetSettings(&head), S_OK);
  EXPECT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(filter->Resume(), S_OK);
  EXPECT_EQ(rig.Handler()->EnablePushMode(), S_OK);
  EXPECT_EQ(rig.Handler()->SetNextHandler(nullptr), S_OK);
  int32_t streamId = 0;
  EXPECT_EQ(filter->GetStreamId(&streamId), S_OK);
  EXPECT_EQ(streamId, 5);

  // Init makes the codec header available, carrying the stream id 5 given in the rig's
  // constructor, and starts each of the two source streams once.
  ASSERT_EQ(filter->Init(), S_OK);
  ASSERT_EQ(filter->GetCodecHeader(&header), S_OK);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->streamId, 5);
  EXPECT_EQ(header->kind, 0);
  EXPECT_EQ(header->blob1, nullptr);
  EXPECT_EQ(rig.Cursor().StartCalls(), 1);
  EXPECT_EQ(rig.Video().StartCalls(), 1);
}

// Init alone must not lead to a cursor sample being taken; the worker does that only after Start.
// Stop then tells the cursor stream to stop delivering and lets it go.
TEST(CursorCapture, TheWorkerWaitsForStartAndStopEndsIt) {
  CursorRig rig;
  ASSERT_EQ(rig.Filter()->Init(), S_OK);
  rig.Cursor().Push(Sample(1));
  // Gives a worker that does not wait for Start time to take the sample, so that the video frame
  // below would write it.
  std::this_thread::sleep_for(50ms);
  rig.TakeVideoFrame();
  EXPECT_TRUE(rig.Muxer().Written().empty()) << "a sample was taken before Start";
  ASSERT_EQ(rig.Filter()->Start(), S_OK);
  // The sample pushed before Start was kept by the host stream and is the one taken now, so the
  // count is 1 without another push.
  ASSERT_TRUE(rig.Cursor().WaitReleased(1));
  rig.TakeVideoFrame();
  EXPECT_EQ(rig.Muxer().Written().size(), 1u);
  rig.Stop();
  const std::vector<uint32_t> controls = rig.Cursor().Controls();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0], control::kStopDelivering);
  EXPECT_EQ(rig.Cursor().References(), 1u);  // let go at Stop
  // Stop treats the streams differently: the cursor source is released at once, while video source
  // and muxer stay referenced. Another filter may still be taking video frames through this
  // stream.
  EXPECT_EQ(rig.Video().References(), 2u);   // kept until destruction
  EXPECT_EQ(rig.Muxer().References(), 2u);
}

// The worker has not seen Start when Stop arrives, so Stop has to wake it as well. If it did not,
// this test would hang instead of failing an expectation.
TEST(CursorCapture, StopWithoutStartEndsAWorkerWaitingForTheGoSignal) {
  CursorRig rig;
  ASSERT_EQ(rig.Filter()->Init(), S_OK);
  rig.Stop();
  EXPECT_EQ(rig.Cursor().References(), 1u);
}

// Pushes four samples between two video frames, so that one written record has to merge them, then
// checks that the next records do not repeat the shape and the event.
TEST(CursorCapture, WritesTheNewestStateWithTheLastShapeAndEventOnce) {
  CursorRig rig;
  rig.Filter()->Init();
  rig.Filter()->Start();
  rig.TakeVideoFrame();
  EXPECT_TRUE(rig.Muxer().Written().empty()) << "frames before the first cursor sample write nothing";
  const std::vector<uint8_t> first = ShapeBytes(300, 1);
  const std::vector<uint8_t> second = ShapeBytes(120, 9);
  // State, event and shape are merged separately. Sample 4 gives the state, sample 1 the event 5
  // because the later events are 0, and sample 3 the shape because sample 4 has none.
  rig.PushAndWait(Sample(1, 5, first), 1);
  rig.PushAndWait(Sample(2, 0), 2);
  rig.PushAndWait(Sample(3, 0, second), 3);
  rig.PushAndWait(Sample(4, 0), 4);
  rig.TakeVideoFrame();
  rig.TakeVideoFrame();
  // The state is 6 but this is the fifth sample pushed, hence the total of 5.
  rig.PushAndWait(Sample(6, 0), 5);
  rig.TakeVideoFrame();
  const std::vector<WrittenCursor> written = rig.Muxer().Written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].state, 4u);  // the newest state
  EXPECT_EQ(written[0].event, 5);   // the last nonzero event among them
  EXPECT_EQ(written[0].byteCount, 120);
  EXPECT_EQ(written[0].shape, second);  // the last shape, from the private copy
  EXPECT_EQ(written[0].shapeFields, (std::array<int32_t, 4>{32, 32, 3, 4}));
  // The length counts the 44-byte record in front of the shape: 120 + 44 = 164. A state without a
  // shape has length 44, as the last record shows.
  EXPECT_EQ(written[0].length, 120 + 44);
  EXPECT_EQ(written[0].extra, 0);
  // Written once: the next frame carries the state only.
  EXPECT_EQ(written[1].state, 4u);
  EXPECT_EQ(written[1].event, 0);
  EXPECT_EQ(written[1].byteCount, 0);
  EXPECT_FALSE(written[1].hasAddress);
  EXPECT_EQ(written[1].shapeFields, (std::array<int32_t, 4>{}));
  EXPECT_EQ(written[2].state, 6u);
  EXPECT_EQ(written[2].length, 44);
}

// The exact times cannot be known, so the clock is read on both sides of Start and of the taking,
// and the written time must lie between the smallest and the largest possible difference.
TEST(CursorCapture, TimeStampsComeFromTakingOrFromThePushedFrame) {
  CursorRig rig;
  rig.Filter()->Init();
  const uint64_t before = runtime::GetNanoTime();
  rig.Filter()->Start();
  const uint64_t started = runtime::GetNanoTime();
  rig.PushAndWait(Sample(1), 1);
  std::this_thread::sleep_for(20ms);
  const uint64_t takeFrom = runtime::GetNanoTime();
  rig.TakeVideoFrame();
  const uint64_t takeTo = runtime::GetNanoTime();
  SampleRecord pushed{};
  pushed.presentationTime = 123456789;
  EXPECT_EQ(rig.Handler()->PushFrame(&pushed), S_OK);
  const std::vector<WrittenCursor> written = rig.Muxer().Written();
  ASSERT_EQ(written.size(), 2u);
  // The line begins between before and started, and the frame is taken between takeFrom and
  // takeTo. The shortest span is therefore takeFrom - started and the longest takeTo - before.
  // Dividing nanoseconds by 100 gives the 100 ns units of the records.
  EXPECT_GE(written[0].presentationTime, static_cast<int64_t>((takeFrom - started) / 100));
  EXPECT_LE(written[0].presentationTime, static_cast<int64_t>((takeTo - before) / 100));
  EXPECT_EQ(written[0].decodeTime, written[0].presentationTime);
  // A pushed frame's time is used as it stands, with no start of the line subtracted, and serves
  // as decode time too.
  EXPECT_EQ(written[1].presentationTime, 123456789);
  EXPECT_EQ(written[1].decodeTime, 123456789);
}

// The engine starts the filters in table order: the video filter's worker
// may take its first frame through the cursor stream before its Start.
TEST(CursorCapture, AFrameTakenBeforeStartBeginsTheTimeLine) {
  CursorRig rig;
  rig.Filter()->Init();
  rig.TakeVideoFrame();  // no cursor sample yet: nothing written, the line begins
  std::this_thread::sleep_for(20ms);
  rig.Filter()->Start();
  rig.PushAndWait(Sample(1), 1);
  rig.TakeVideoFrame();
  const std::vector<WrittenCursor> written = rig.Muxer().Written();
  ASSERT_EQ(written.size(), 1u);
  // The 20 ms sleep lies between the first frame and Start and is 200000 units of 100 ns, so a
  // line begun at Start could fall below it. The upper bound of 100000000 units is 10 seconds.
  EXPECT_GE(written[0].presentationTime, 200000) << "the line began with the first frame, not at Start";
  EXPECT_LT(written[0].presentationTime, 100000000) << "a time on the line, not counted from the clock's zero";
}

// The frame handed out is the host's own: it counts as outstanding there until ReleaseSample is
// passed on, so a caller has to return each frame through this stream.
TEST(CursorCapture, CaptureFacePassesTheVideoFramesThrough) {
  CursorRig rig;
  rig.Filter()->Init();
  rig.Filter()->Start();
  SampleRecord* frame = nullptr;
  ASSERT_EQ(rig.Stream()->GetSample(&frame), S_OK);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->planar.width, 64);
  EXPECT_EQ(rig.Video().Outstanding(), 1);
  EXPECT_EQ(rig.Stream()->ReleaseSample(frame), S_OK);
  EXPECT_EQ(rig.Video().Outstanding(), 0);

  // Without a video source there is nothing to pass the calls to, and all three must fail rather
  // than reach for a null source.
  CursorRig withoutVideo(false);
  StreamInfo info{};
  EXPECT_EQ(withoutVideo.Stream()->GetSample(&frame), E_FAIL);
  EXPECT_EQ(withoutVideo.Stream()->ReleaseSample(nullptr), E_FAIL);
  EXPECT_EQ(withoutVideo.Stream()->GetInfo(&info), E_FAIL);
}

// Makes the buffer for the incoming payload and the one for the written copy grow with a single
// sample.
TEST(CursorCapture, LargePayloadsAndShapesAreKeptWhole) {
  CursorRig rig;
  rig.Filter()->Init();
  rig.Filter()->Start();
  // 1048576 + 4000 = 1052576 bytes of shape. With the 44-byte record and 1024 spare bytes the
  // capacity checked below is 1053644.
  const size_t large = 1048576 + 4000;  // beyond both initial buffers
  const std::vector<uint8_t> shape = ShapeBytes(large, 3);
  HostCursorSample cursorSample = Sample(7, 0, shape);
  cursorSample.shapeAfterRecord = true;  // a payload of that size as well
  rig.PushAndWait(cursorSample, 1);
  rig.TakeVideoFrame();
  const std::vector<WrittenCursor> written = rig.Muxer().Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].byteCount, static_cast<int32_t>(large));
  EXPECT_EQ(written[0].shape, shape);
  EXPECT_EQ(written[0].capacity, static_cast<int32_t>(large + 44 + 1024));  // grown to length + 1024
}

// The shape's address may point into a separate buffer or right behind the record. Either way the
// bytes must be copied before the sample is given back, because the video frame that triggers the
// writing comes later.
TEST(CursorCapture, AShapeBehindTheAddressIsWrittenFromTheStreamsOwnCopy) {
  const struct {
    const char* name;
    bool shapeAfterRecord;
    size_t shapeSize;
  } cases[] = {
      {"shape in a buffer of its own, payload of 44 bytes", false, 300},
      {"shape in a buffer of its own, larger than the first buffers", false, 1048576 + 4000},
      {"shape right after the record", true, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CursorRig rig;
    rig.Filter()->Init();
    rig.Filter()->Start();
    const std::vector<uint8_t> shape = ShapeBytes(c.shapeSize, 5);
    HostCursorSample cursorSample = Sample(3, 0, shape);
    cursorSample.shapeAfterRecord = c.shapeAfterRecord;
    rig.PushAndWait(cursorSample, 1);  // given back: the host's buffers now hold other bytes
    rig.TakeVideoFrame();
    const std::vector<WrittenCursor> written = rig.Muxer().Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].byteCount, static_cast<int32_t>(c.shapeSize));
    EXPECT_EQ(written[0].shapeFields, (std::array<int32_t, 4>{32, 32, 3, 4}));
    EXPECT_EQ(written[0].shape, shape);
    EXPECT_EQ(written[0].length, static_cast<int32_t>(c.shapeSize) + 44);
    // The expected length covers record and shape together, 344 bytes for the 300-byte shapes, so
    // a buffer sized for the shape alone would be too small.
    EXPECT_GE(written[0].capacity, written[0].length) << "the copy's buffer holds the length it declares";
  }
}

// A bad byte count costs only the shape: the state and the event of the same sample are still
// written. The upper case is one byte over the limit of 64 * 1048576.
TEST(CursorCapture, ImpossibleShapesAreIgnoredWithALogLine) {
  const struct {
    const char* name;
    int32_t byteCount;
  } cases[] = {
      {"negative byte count", -5},
      {"byte count above 64 MiB", 64 * 1048576 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the rig so that it outlives it and is already in place when the worker
    // starts.
    LogCapture log;
    CursorRig rig;
    rig.Filter()->Init();
    rig.Filter()->Start();
    HostCursorSample cursorSample = Sample(9, 2, ShapeBytes(16, 1));
    // The sample really carries 16 bytes and only the declared count is changed, so the count has
    // to be refused before it is used to copy.
    cursorSample.byteCount = c.byteCount;
    rig.PushAndWait(cursorSample, 1);
    rig.TakeVideoFrame();
    const std::vector<WrittenCursor> written = rig.Muxer().Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].state, 9u);
    EXPECT_EQ(written[0].event, 2);
    EXPECT_EQ(written[0].byteCount, 0);
    EXPECT_FALSE(written[0].hasAddress) << "the host's shape address was passed on";
    EXPECT_EQ(written[0].length, 44);
    EXPECT_EQ(log.Count("[CCursorCapture]Warning!!!Cursor shape of " + std::to_string(c.byteCount) + " bytes ignored"),
              1);
  }
}

// The end of the cursor stream must not clear what was last taken: later video frames keep writing
// state 11.
TEST(CursorCapture, AnEndedCursorStreamLeavesTheLastStateBeingWritten) {
  CursorRig rig;
  rig.Filter()->Init();
  rig.Filter()->Start();
  rig.PushAndWait(Sample(11), 1);
  rig.Cursor().End();
  // Gives the worker time to notice the end before frames are taken; a state dropped at that
  // moment would leave the written list short.
  std::this_thread::sleep_for(20ms);
  rig.TakeVideoFrame();
  rig.TakeVideoFrame();
  const std::vector<WrittenCursor> written = rig.Muxer().Written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1].state, 11u);
}
