// The colour-converting source behaves as its consumers and hosts rely on:
// interface lookup and counting, configuration, Start with the first
// conversion, take and repeat modes, the frame lock, the stop command,
// pass-through of commands and properties, the destruction order, and the
// mends (no stall in take mode, unsafe host frames given back unconverted).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "converter_harness.h"
#include "host_frame.h"
#include "kelvo/identifiers.h"
#include "sources/crop_scaling.h"
#include "support/interface_checks.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kPatience = 5000;  // ms: what must happen happens well within this
// The picture code for MakeSolid that matches the "YUY2" FOURCC of Yuy2Host.
constexpr int32_t kYuy2 = 1;
// The three colours lie far apart compared with the tolerance of 2 in Shows, so a test can tell
// from the colour alone which queued frame it got.
constexpr Rgb kRed{220, 30, 40};
constexpr Rgb kBlue{30, 40, 220};
constexpr Rgb kGreen{40, 200, 60};

// Take mode 1 hands out a published picture once and waits for the next; 0 repeats the current
// output without waiting. The default size equals that of Yuy2Host, so nothing is scaled unless a
// test asks for it.
ConverterSetup ConsumerSetup(int32_t takeMode, int32_t width = 64, int32_t height = 36) {
  ConverterSetup setup;
  setup.takeMode = takeMode;
  setup.outputWidth = width;
  setup.outputHeight = height;
  return setup;
}

// A property value of 7 announces a bottom-up host. Start then converts nothing itself, which
// tests use to begin with an empty output.
HostVideoOptions Yuy2Host(int32_t propertyValue = 0) {
  HostVideoOptions options;
  options.fourcc = MakeFourcc("YUY2");
  options.width = 64;
  options.height = 36;
  options.referenceWidth = 64;
  options.referenceHeight = 36;
  options.propertyValue = propertyValue;
  return options;
}

std::shared_ptr<HostFrame> Solid(Rgb colour) { return MakeHostFrame(MakeSolid(kYuy2, 64, 36, colour)); }

// The frame shows the colour (luma within rounding).
bool Shows(const ConverterHarness::Taken& taken, Rgb colour) {
  // The frame is checked first, so an answer without one is simply not the colour and its picture
  // is never measured.
  return taken.frame && DistanceFrom(taken.picture, YuvOf(colour)).Max() <= 2;
}

}  // namespace

TEST(ColorConverter, AnswersItsInterfacesWithOneCount) {
  auto* object = new sources::CColorConverterSourceEx();
  IUnknown* inner = object->InnerUnknown();
  // The object is created without a reference, so this first AddRef is what makes the test its
  // owner.
  EXPECT_EQ(inner->AddRef(), 1u);  // born with count 0
  // The inner unknown's own ids answer with the inner unknown itself.
  kelvo::test::ExpectInterfaces(static_cast<ICaptureStreamEx*>(object), inner, 1u,
                                {
                                    {&kelvo::IID_IUnknown, true, inner},
                                    {&IID_ICaptureStreamEx, true},
                                    {&IID_ColorConverterInner, true, inner},
                                    {&IID_IColorConverterFilter, true},
                                    {&IID_ColorConverterInnerAlt, true, inner},
                                    {&IID_ICaptureStreamControl, true},
                                    {&IID_ICaptureStreamProperty, true},
                                    {&IID_IEncodeFilter, false},
                                    {&IID_ICaptureStreamPushFrameHandler, false},
                                    {&IID_IFramePushSource, false},
                                });
  // AddRef through one part, Release through another.
  static_cast<ICaptureStreamControl*>(object)->AddRef();
  // The count goes from 1 to 2 through the control interface and back to 1 through the property
  // interface, which works only if all parts share one counter.
  EXPECT_EQ(static_cast<ICaptureStreamProperty*>(object)->Release(), 1u);
  // This gives up the last reference, which is why there is no delete; the object must not be
  // touched afterwards.
  EXPECT_EQ(inner->Release(), 0u);
}

TEST(ColorConverter, ConfigurationAndInformation) {
  // The output size differs from the host's 64x36, so the width in GetInfo tells whose values are
  // being reported.
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(1, 48, 24));
  StreamInfo info{};
  ASSERT_EQ(harness.Stream()->GetInfo(&info), S_OK);
  EXPECT_EQ(info.fourcc, fourcc::kYV12);  // SetTargetFourcc shows before Start
  EXPECT_EQ(info.width, 64);              // the host's record until Start
  EXPECT_EQ(harness.Object().SetTargetFourcc(MakeFourcc("NV12")), S_OK);
  ASSERT_EQ(harness.Stream()->GetInfo(&info), S_OK);
  EXPECT_EQ(info.fourcc, MakeFourcc("NV12"));
  harness.Object().SetTargetFourcc(fourcc::kYV12);
  // Init must leave the host alone; only Start below may start it.
  EXPECT_EQ(harness.Stream()->Init(), S_OK);
  EXPECT_EQ(harness.Host().StartCalls(), 0);

  harness.Host().Queue(Solid(kRed));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  ASSERT_EQ(harness.Stream()->GetInfo(&info), S_OK);
  EXPECT_EQ(info.streamType, 2);
  EXPECT_EQ(info.fourcc, fourcc::kYV12);
  EXPECT_EQ(info.width, 48);
  EXPECT_EQ(info.height, 24);
  EXPECT_EQ(harness.Host().StartCalls(), 1);
}

TEST(ColorConverter, WithoutAHostNothingIsPassedOn) {
  auto* object = new sources::CColorConverterSourceEx();
  ComPtr<ICaptureStreamEx> stream(static_cast<ICaptureStreamEx*>(object));
  ICaptureStreamEx* out = nullptr;
  EXPECT_EQ(object->GetOutputStream(&out), E_FAIL);
  EXPECT_EQ(object->Control(control::kFrameRate, nullptr), E_FAIL);
  StreamProperty property{};
  // S_FALSE is a success code, so a caller that tests with SUCCEEDED takes this for an answer,
  // unlike the E_FAIL of the other calls.
  EXPECT_EQ(object->GetProperty(0, &property), S_FALSE);
  EXPECT_EQ(stream->Start(), E_FAIL);
}

TEST(ColorConverter, AttachSourceFailsWhenTheHostHasNoInformation) {
  HostVideoOptions options = Yuy2Host();
  options.infoResult = E_FAIL;
  auto* host = new HostVideoStream(options);
  auto* object = new sources::CColorConverterSourceEx();
  ComPtr<ICaptureStreamEx> stream(static_cast<ICaptureStreamEx*>(object));
  EXPECT_EQ(object->AttachSource(host), E_FAIL);
  // One reference is the test's own and one the source's. A failed attach does not undo itself:
  // the source keeps its reference until it is destroyed, so a caller must not release the host on
  // its behalf.
  EXPECT_EQ(host->References(), 2u);  // the host stays attached
  stream.Reset();
  EXPECT_EQ(host->References(), 1u);
  host->Release();
}

TEST(ColorConverter, StartFailsWhenTheHostDoes) {
  const struct {
    const char* name;
    HRESULT start, info;
  } cases[] = {{"host Start fails", E_FAIL, S_OK}, {"host GetInfo fails", S_OK, E_FAIL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    HostVideoOptions options = Yuy2Host();
    options.startResult = c.start;
    // A Start that succeeds on the host is not enough: the source also needs the host's
    // information before it may pull a frame.
    options.infoResult = c.info;
    ConverterHarness harness(options, {});
    harness.Host().Queue(Solid(kRed));
    EXPECT_EQ(harness.Stream()->Start(), E_FAIL);
    EXPECT_EQ(harness.Host().GetSampleCalls(), 0);
    // A failed Start must not leave a worker behind.
    EXPECT_EQ(harness.Object().ThreadState(), runtime::BaseThread::kIdle);
    EXPECT_EQ(log.Count("ColorConvert"), 0);
  }
}

TEST(ColorConverter, StartConvertsOnceOnTheCallingThreadAndLogsTheFormats) {
  LogCapture log;
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(0, 32, 18));
  harness.Host().Queue(Solid(kRed));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  // Must be read before the first take, since a take asks the worker for another frame and the
  // count would grow. With the queue holding a single frame, this call is the one made by Start.
  EXPECT_EQ(harness.Host().GetSampleCalls(), 1);
  EXPECT_EQ(harness.Host().Outstanding(), 0);
  EXPECT_EQ(log.Count("[KelvoEx]ColorConvert src:YUY2"), 1);
  EXPECT_EQ(log.Count("[KelvoEx]ColorConvert dst:YV12"), 1);
  EXPECT_EQ(log.Count("[KelvoEx]Create rescale src width:64 src height:36 output width:32 output height:18"), 1);
  // The first frame is there before any request.
  const auto taken = harness.TakeWithin(kPatience);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(Shows(*taken, kRed));
}

TEST(ColorConverter, BottomUpHostGetsItsFirstFrameFromTheWorker) {
  ConverterHarness harness(Yuy2Host(7), ConsumerSetup(1));
  harness.Host().Queue(Solid(kGreen));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  // Start leaves a bottom-up host unasked, so the first picture can come from the worker alone,
  // during the take below.
  EXPECT_EQ(harness.Host().GetSampleCalls(), 0);  // nothing on the calling thread
  const auto taken = harness.TakeWithin(kPatience);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(Shows(*taken, kGreen));
  // The worker may have asked again by now, so an exact count would depend on timing.
  EXPECT_EQ(harness.Host().GetSampleCalls() >= 1, true);
}

TEST(ColorConverter, TakeModeHandsOutEveryPublishOnce) {
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(1));
  // Start converts the red frame and leaves the blue one for the worker, so the two takes cover
  // both ways a picture gets published.
  harness.Host().Queue(Solid(kRed));
  harness.Host().Queue(Solid(kBlue));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  const auto first = harness.TakeWithin(kPatience);
  ASSERT_TRUE(first);
  EXPECT_TRUE(Shows(*first, kRed));
  const auto second = harness.TakeWithin(kPatience);  // waits for the worker's conversion
  ASSERT_TRUE(second);
  EXPECT_TRUE(Shows(*second, kBlue));
  // Every publish writes to the same memory, so a consumer that keeps the pointer after
  // ReleaseSample finds a later picture there.
  EXPECT_EQ(first->address, second->address);  // the one output frame
}

TEST(ColorConverter, TakeModeKeepsFlowingAfterConversionsThatPublishNothing) {
  // A host without a frame for a while: the consumer waits, and gets the
  // frame once the host has one, without another request.
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(1));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);  // the first conversion finds nothing
  std::thread late([&] {
    // The first call belongs to Start, so three calls mean that the worker came back at least once
    // after finding nothing.
    ASSERT_TRUE(harness.Host().WaitForGetSampleCalls(3));  // the worker keeps asking
    harness.Host().Queue(Solid(kBlue));
  });
  const auto taken = harness.TakeWithin(kPatience);
  // The join comes before the fatal check: returning from the test with a joinable std::thread
  // would end the whole program.
  late.join();
  ASSERT_TRUE(taken) << "the consumer stalled";
  EXPECT_TRUE(Shows(*taken, kBlue));
}

TEST(ColorConverter, RepeatModeNeverWaitsAndRepeatsTheOutputFrame) {
  ConverterHarness harness(Yuy2Host(7), ConsumerSetup(0));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  const auto none = harness.TakeWithin(kPatience);
  ASSERT_TRUE(none);
  // An empty output is no error in this mode; consumers have to check the frame pointer as well as
  // the result.
  EXPECT_EQ(none->result, S_OK);
  EXPECT_FALSE(none->frame);
  harness.Host().Queue(Solid(kRed));
  std::optional<ConverterHarness::Taken> red;
  // Repeat mode answers at once, so the test has to poll until the worker has published. The
  // assignment inside the condition keeps the last take, whose address is compared later.
  ASSERT_TRUE(WaitUntil([&] { return (red = harness.TakeWithin(kPatience)) && Shows(*red, kRed); }, kPatience));
  const auto again = harness.TakeWithin(kPatience);
  ASSERT_TRUE(again);
  EXPECT_TRUE(Shows(*again, kRed));
  EXPECT_EQ(again->address, red->address);
  harness.Host().Queue(Solid(kBlue));  // refreshed in the background
  std::optional<ConverterHarness::Taken> blue;
  ASSERT_TRUE(WaitUntil([&] { return (blue = harness.TakeWithin(kPatience)) && Shows(*blue, kBlue); }, kPatience));
  EXPECT_EQ(blue->address, red->address);
}

TEST(ColorConverter, TheFrameIsNotRewrittenWhileTheConsumerHoldsIt) {
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(0));
  harness.Host().Queue(Solid(kRed));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  SampleRecord* frame = nullptr;
  // Called directly, not through TakeWithin, so that the test decides when the frame is released.
  ASSERT_EQ(harness.Stream()->GetSample(&frame), S_OK);  // the frame lock is held from here
  ASSERT_NE(frame, nullptr);
  const int callsBefore = harness.Host().GetSampleCalls();
  harness.Host().Queue(Solid(kBlue));
  // The worker pulls and converts the next frame outside the lock...
  ASSERT_TRUE(harness.Host().WaitForGetSampleCalls(callsBefore + 1));
  // The host's frame has been given back, so the worker is done with it and has nothing left but
  // to publish.
  ASSERT_TRUE(WaitUntil([&] { return harness.Host().Outstanding() == 0; }, kPatience));
  // Gives a publish that ignores the lock time to overwrite the picture and be seen by the next
  // check.
  std::this_thread::sleep_for(50ms);
  // ...but cannot publish it while the consumer holds the frame.
  EXPECT_LE(DistanceFrom(YuvOfFrame(*frame), YuvOf(kRed)).Max(), 2);
  // Frees the frame lock, after which the waiting blue picture can be published.
  harness.Stream()->ReleaseSample(frame);
  std::optional<ConverterHarness::Taken> blue;
  EXPECT_TRUE(WaitUntil([&] { return (blue = harness.TakeWithin(kPatience)) && Shows(*blue, kBlue); }, kPatience));
}

TEST(ColorConverter, StopCommandReleasesAWaitingConsumerAndIsPassedOn) {
  ConverterHarness harness(Yuy2Host(7), ConsumerSetup(1));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  std::atomic<bool> returned{false};
  HRESULT waitingResult = E_FAIL;
  // Starts as a non-null marker, so the null found later proves that GetSample wrote to it. It is
  // never dereferenced.
  SampleRecord* waitingFrame = reinterpret_cast<SampleRecord*>(1);
  std::thread consumer([&] {
    waitingResult = harness.Stream()->GetSample(&waitingFrame);
    returned = true;
    // Every GetSample is paired with a ReleaseSample, also when it gave no frame.
    harness.Stream()->ReleaseSample(waitingFrame);
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());  // nothing was published: the consumer waits
  EXPECT_EQ(harness.Object().Control(control::kStopDelivering, nullptr), S_OK);
  // waitingResult and waitingFrame are plain variables written by the other thread, so they may be
  // read only after the join.
  consumer.join();
  EXPECT_EQ(waitingResult, S_OK);
  EXPECT_EQ(waitingFrame, nullptr);
  const std::vector<uint32_t> controls = harness.Host().Controls();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0], control::kStopDelivering);
  // Later calls fail; each still leaves the lock, so another thread gets in.
  const auto later = harness.TakeWithin(kPatience);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->result, E_FAIL);
  const auto again = harness.TakeWithin(kPatience);
  ASSERT_TRUE(again) << "the frame lock was left held";
  EXPECT_EQ(again->result, E_FAIL);
  // The worker ends on its own thread some time after the command returns, so its state is polled.
  EXPECT_TRUE(WaitUntil([&] { return harness.Object().ThreadState() == runtime::BaseThread::kFinished; }, kPatience));
}

TEST(ColorConverter, ControlCommandsAndPropertiesArePassedToTheHost) {
  HostVideoOptions options = Yuy2Host(42);
  // 7 is a success code that differs from S_OK, so it shows which answers come from the host and
  // which from the source itself. The take mode command below returns S_OK and therefore never
  // reached the host.
  options.controlResult = static_cast<HRESULT>(0x00000007);
  ConverterHarness harness(options, {});
  double rate = 25.0;
  uint32_t format = fourcc::kYV12;
  CropRect rect{0, 0, 63, 35};
  int32_t take = 0;
  EXPECT_EQ(harness.Object().Control(control::kFrameRate, &rate), 7);
  EXPECT_EQ(harness.Object().Control(control::kPixelFormat, &format), 7);
  EXPECT_EQ(harness.Object().Control(control::kCaptureRect, &rect), 7);
  EXPECT_EQ(harness.Object().Control(control::kTakeMode, &take), S_OK);  // kept, not passed on
  const std::vector<uint32_t> expected = {control::kFrameRate, control::kPixelFormat, control::kCaptureRect};
  EXPECT_EQ(harness.Host().Controls(), expected);
  StreamProperty property{};
  EXPECT_EQ(harness.Object().GetProperty(0, &property), S_OK);
  // The host's property value comes back as the stream id, which shows that the answer is the
  // host's.
  EXPECT_EQ(property.streamId, 42);
  EXPECT_EQ(harness.Object().GetProperty(0, nullptr), S_FALSE);

  HostVideoOptions bare = Yuy2Host();
  // An attached host that answers neither interface must look to the caller like no host at all:
  // E_FAIL for a command, S_FALSE for a property.
  bare.answersControl = false;
  bare.answersProperty = false;
  ConverterHarness without(bare, {});
  EXPECT_EQ(without.Object().Control(control::kFrameRate, &rate), E_FAIL);
  EXPECT_EQ(without.Object().GetProperty(0, &property), S_FALSE);
}

TEST(ColorConverter, UnknownHostFormatEndsTheWorkerAndPublishesNothing) {
  const struct { int32_t takeMode; } cases[] = {{0}, {1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.takeMode);
    LogCapture log;
    HostVideoOptions options = Yuy2Host();
    // This FOURCC is not one the converter knows, although the frame queued below is a normal one,
    // so it is the announced format that makes the conversion fail.
    options.fourcc = MakeFourcc("I420");
    ConverterHarness harness(options, ConsumerSetup(c.takeMode));
    harness.Host().Queue(Solid(kRed));
    // Start still reports success; a consumer notices the failure only by the missing pictures.
    ASSERT_EQ(harness.Stream()->Start(), S_OK);
    EXPECT_EQ(log.Count("[KelvoEx]Create rescale error!!!!!!!!!!!"), 1);
    EXPECT_EQ(harness.Host().Outstanding(), 0);  // the frame went back
    EXPECT_TRUE(WaitUntil([&] { return harness.Object().ThreadState() == runtime::BaseThread::kFinished; }, kPatience));
    if (c.takeMode == 0) {
      const auto taken = harness.TakeWithin(kPatience);
      ASSERT_TRUE(taken);
      EXPECT_EQ(taken->result, S_OK);
      EXPECT_FALSE(taken->frame);
    } else {
      // A wait that is meant to run out gets a short limit, as kPatience would cost five seconds.
      EXPECT_FALSE(harness.TakeWithin(100)) << "a take-mode consumer waits until the stop command";
    }
  }
}

TEST(ColorConverter, DestructionWaitsForTheWorkerBeforeLettingTheHostGo) {
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(1));
  harness.Host().Queue(Solid(kRed));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  // -1 means that the source has not let the host go yet; 0 is the wanted result, so it cannot be
  // the starting value.
  std::atomic<int> callsAtFinalRelease{-1};
  std::atomic<int> outstandingAtFinalRelease{-1};
  // The hook runs as references are dropped. With one left, the test's own, it records how many
  // GetSample calls are still unmatched and how many frames are still out at that very moment,
  // since values read later could hide a wrong order.
  harness.Host().OnRelease([&](ULONG remaining) {
    if (remaining == 1) {  // the source's reference
      callsAtFinalRelease = harness.Host().GetSampleCalls() - harness.Host().ReleaseSampleCalls();
      outstandingAtFinalRelease = harness.Host().Outstanding();
    }
  });
  // Must come before the take. The take wakes the worker, which could otherwise be in and out of
  // the host before the gate is closed.
  harness.Host().Hold();
  // Does not block on the held host, because this picture was already converted by Start.
  const auto taken = harness.TakeWithin(kPatience);  // asks the worker for the next frame
  ASSERT_TRUE(taken);
  ASSERT_TRUE(harness.Host().WaitForGetSampleCalls(2));  // the worker is inside the host now
  std::atomic<bool> destroyed{false};
  // Destruction waits for the worker, and the worker waits for Open. On the test's own thread
  // ReleaseStream would never return and Open would never be reached.
  std::thread destroying([&] {
    harness.ReleaseStream();
    destroyed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(destroyed.load());
  // Checked while the worker is still held, so a source that drops the host first is caught here
  // and not by a crash.
  EXPECT_EQ(callsAtFinalRelease.load(), -1) << "the host was let go while the worker used it";
  harness.Host().Open();
  destroying.join();
  EXPECT_EQ(callsAtFinalRelease.load(), 0);  // every GetSample was given back first
  EXPECT_EQ(outstandingAtFinalRelease.load(), 0);
  EXPECT_EQ(harness.Host().References(), 1u);
}

TEST(ColorConverter, UnsafeHostFramesAreGivenBackUnconverted) {
  LogCapture log;
  ConverterHarness harness(Yuy2Host(), ConsumerSetup(1));
  auto shortStride = Solid(kRed);
  // YUY2 takes 2 bytes a pixel, so a row needs 128 bytes and 64 covers half of it.
  shortStride->record.planar.strides[0] = 64;  // less than a row of 64 YUY2 pixels
  auto negativeStride = Solid(kRed);
  negativeStride->record.planar.strides[0] = -negativeStride->record.planar.strides[0];
  // Start meets the short stride and the worker the negative one. A single take then gives blue,
  // so a refused frame is neither published nor ends the worker.
  harness.Host().Queue(shortStride);
  harness.Host().Queue(negativeStride);
  harness.Host().Queue(Solid(kBlue));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  const auto taken = harness.TakeWithin(kPatience);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(Shows(*taken, kBlue));
  EXPECT_EQ(harness.Host().Outstanding(), 0);
  // Each reason is logged once, for its own frame, so the two checks are told apart.
  EXPECT_EQ(log.Count("[KelvoEx]Warning!!!Host frame given back unconverted: stride shorter than a row"), 1);
  EXPECT_EQ(log.Count("[KelvoEx]Warning!!!Host frame given back unconverted: negative stride on a planar frame"), 1);
}

TEST(ColorConverter, UnsafeBitmapsAreGivenBackUnconverted) {
  LogCapture log;
  HostVideoOptions options = Yuy2Host();
  options.fourcc = MakeFourcc("ARGB");
  ConverterHarness harness(options, ConsumerSetup(1));
  const auto bitmap = [](Rgb colour) { return MakeHostFrame(MakeSolid(30, 64, 36, colour)); };
  auto truncated = bitmap(kRed);
  // A full picture is 64 * 36 * 4 = 9216 bytes; 9215 is one byte short, the closest size that must
  // be refused.
  truncated->record.bitmap.header.sizeImage = 64 * 36 * 4 - 1;
  harness.Host().Queue(truncated);
  harness.Host().Queue(bitmap(kGreen));
  ASSERT_EQ(harness.Stream()->Start(), S_OK);
  const auto taken = harness.TakeWithin(kPatience);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(Shows(*taken, kGreen));
  EXPECT_EQ(log.Count("image size smaller than width x height x bytes per pixel"), 1);
}

TEST(CropScaling, RectangleFollowsTheHostSize) {
  // Edges are multiplied by host size / reference size and truncated: at 960 / 640 = 1.5 the right
  // edge 339 gives 508.5, so 508, and the bottom 209 gives 313. If either reference size is 0
  // there is no ratio to use, and the rectangle stays as it is in both directions. All zeros mean
  // no crop, and a rectangle that ends at the full width and height counts as the whole picture.
  const struct {
    const char* name;
    CropRect rect;
    int32_t width, height, referenceWidth, referenceHeight;
    CropRect scaled;
    bool part;
  } cases[] = {
      {"scaled by 1.5", {100, 50, 339, 209}, 960, 540, 640, 360, {150, 75, 508, 313}, true},
      {"same size", {100, 50, 339, 209}, 640, 360, 640, 360, {100, 50, 339, 209}, true},
      {"no reference size", {100, 50, 339, 209}, 640, 360, 0, 0, {100, 50, 339, 209}, true},
      {"no reference height", {100, 50, 339, 209}, 960, 540, 640, 0, {100, 50, 339, 209}, true},
      {"all zero", {0, 0, 0, 0}, 960, 540, 640, 360, {0, 0, 0, 0}, false},
      {"whole picture", {0, 0, 960, 540}, 960, 540, 960, 540, {0, 0, 960, 540}, false},
      {"halved", {10, 20, 30, 41}, 320, 180, 640, 360, {5, 10, 15, 20}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamInfo host{};
    host.width = c.width;
    host.height = c.height;
    host.referenceWidth = c.referenceWidth;
    host.referenceHeight = c.referenceHeight;
    const CropRect scaled = sources::ScaleCropToHost(c.rect, host);
    EXPECT_EQ(scaled.left, c.scaled.left);
    EXPECT_EQ(scaled.top, c.scaled.top);
    EXPECT_EQ(scaled.right, c.scaled.right);
    EXPECT_EQ(scaled.bottom, c.scaled.bottom);
    // Asked with the scaled rectangle, since it is compared with the host's size and both must be
    // in the same coordinates.
    EXPECT_EQ(sources::CropSelectsPart(scaled, c.width, c.height), c.part);
  }
}
