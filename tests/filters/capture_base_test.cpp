// CCaptureBase: the interfaces and references it holds, Init with its
// failures, the parameter block, the hardware adjustments and the fallback
// to 'C264' through the real plug-in lookup, the codec header kinds, the
// start hand-shake, Stop, pause bookkeeping and the release of everything
// it holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter_rig.h"
#include "filters/audio_capture_encoder.h"
#include "filters/capture_base.h"
#include "filters/extra_data_encode_filter.h"
#include "filters/video_capture_encoder.h"
#include "plugin_fixture.h"
#include "runtime/clock.h"
#include "streams/recording_muxer_stream.h"
#include "streams/video_frame_source.h"
#include "support/interface_checks.h"
#include "support/log_capture.h"

namespace {

using kelvo::CodecHeader;
using kelvo::ComPtr;
using kelvo::MakeFourcc;
using kelvo::SettingsHead;
using kelvo::filters::CCaptureBase;
using kelvo::runtime::BaseThread;
using kelvo::test::LogCapture;
using kelvo::test::MakeDouble;
using kelvo::test::PluginFixture;
using kelvo::test::RecordingMuxerStream;
using kelvo::test::VideoFrameSource;
namespace fourcc = kelvo::fourcc;

// Both texts are looked up in the captured log, so they must match what the filter writes
// character by character. Rewording the log lines makes the fallback and rate checks fail even
// when the behaviour is right.
constexpr char kFallbackLine[] = "[CCaptureBase]Init hwaccel encoder error!!!Resetting software encoder!!!";
constexpr char kResetRateLine[] = "[CCaptureBase]Resetting video param framerate:";

// The base with nothing but its own hand-shake Run, and the protected
// bookkeeping opened to the tests.
class BaseOnlyFilter final : public CCaptureBase {
 public:
  // This body runs before any base destructor, so EndThread is called while the object is still a
  // BaseOnlyFilter and its override and hookCalls still exist.
  ~BaseOnlyFilter() override { EndThread(); }
  using BaseThread::SetThreadStackSize;
  using CCaptureBase::LastPauseLength;
  using CCaptureBase::SetStartTime;
  using CCaptureBase::StartTime;

  // Values copied at the moment the hook runs. Reading them after Resume would show the final
  // state and could not prove in which order Resume changed them.
  struct HookSeen {
    bool paused;
    uint64_t startTime;
    int64_t pause;
  };
  // One entry for each hook call, so the size also counts the resumes that took effect. There is
  // no lock; the tests that read it never start a worker.
  std::vector<HookSeen> hookCalls;

 protected:
  // Because of noexcept, an exception from push_back would end the program instead of leaving
  // Resume half done.
  void OnResuming(int64_t pauseNs) noexcept override { hookCalls.push_back({IsPaused(), StartTime(), pauseNs}); }
};

// Members are built in this order, since ref needs filter, and are destroyed in reverse. The
// test's references to the doubles therefore go first, and the filter still holds its own until
// ref lets go.
struct Rig {
  // Kept beside ref to reach calls that IEncodeFilter does not offer, such as ThreadState and
  // StartTime. It owns nothing and is valid only while ref holds the filter.
  BaseOnlyFilter* filter = new BaseOnlyFilter;
  ComPtr<IEncodeFilter> ref = kelvo::test::TakeFirstReference(filter);
  ComPtr<VideoFrameSource> source = MakeDouble<VideoFrameSource>(800, 600);
  ComPtr<RecordingMuxerStream> muxer = MakeDouble<RecordingMuxerStream>();

  // An empty head skips SetSettings altogether. With withSource false the source double still
  // exists but the filter does not know it, so a test can go on configuring and checking it.
  explicit Rig(const std::optional<SettingsHead>& head, bool withSource = true) {
    if (head) ref->SetSettings(&*head);
    if (withSource) ref->SetSource(source.Get());
    ref->SetMuxerStream(muxer.Get());
  }
  // Reads the block back through the interface, which shows what Init has written into the
  // settings and not just what the test passed in.
  SettingsHead Settings() const {
    SettingsHead head{};
    ref->GetSettings(&head);
    return head;
  }
};

// The double is chosen by its file, so a test that installs two of them can tell which one was
// asked to create an encoder.
std::unique_ptr<kelvo::test::EncoderDoubleStats> Stats(const char* file) { return kelvo::test::ReadDoubleStats(file); }

class CaptureBaseTest : public testing::Test {
 protected:
  // Counters start from zero for each test, which is what lets a check demand exactly one
  // creation. SetUp does not run between the cases of a loop, so loops that check counters reset
  // them again themselves.
  void SetUp() override { kelvo::test::ResetAllDoubleStats(); }
};

// ---- Interfaces and references ---------------------------------------------------

TEST_F(CaptureBaseTest, EveryFilterAnswersItsInterfacesAndStartsWithoutReference) {
  // The filter comes from a function, so it is created inside its own loop pass and exists with a
  // count of zero until the loop takes the first reference.
  struct FilterCase {
    const char* label;
    std::function<IEncodeFilter*()> make;
    bool pushHandler;
  };
  const FilterCase filters[] = {
      {"audio", [] { return static_cast<IEncodeFilter*>(new kelvo::filters::CAudioCaptureEncoder); }, false},
      {"extra data", [] { return static_cast<IEncodeFilter*>(new kelvo::filters::CExtraDataEncodeFilter); }, false},
      {"video",
       [] {
         return static_cast<IEncodeFilter*>(
             new kelvo::filters::CVideoCaptureEncoder(kelvo::filters::VideoFilterMode::kEncoding));
       },
       true},
  };
  for (const FilterCase& f : filters) {
    IEncodeFilter* filter = f.make();
    // This reference must come before QueryInterface. Without it the identity would hold the only
    // one, and giving that back would destroy the filter before the remaining checks.
    EXPECT_EQ(filter->AddRef(), 1u) << f.label << ": born with no reference";
    SCOPED_TRACE(f.label);
    IUnknown* identity = nullptr;
    ASSERT_EQ(filter->QueryInterface(kelvo::IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // The creator's reference and the identity's.
    kelvo::test::ExpectInterfaces(filter, identity, 2u,
                                  {
                                      {&kelvo::IID_IEncodeFilter, true},
                                      {&kelvo::IID_IUnknown, true},
                                      {&kelvo::IID_ICaptureStreamPushFrameHandler, f.pushHandler},
                                      {&kelvo::IID_ICaptureStreamEx, false},
                                      {&kelvo::IID_IKelvoEx, false},
                                  });
    // The counts run down from 2 to 1 here and to 0 on the next line, so a reference leaked by one
    // of the interface queries shows up as a higher number.
    EXPECT_EQ(identity->Release(), 1u) << f.label << ": every reference given back";
    EXPECT_EQ(filter->Release(), 0u) << f.label;
  }
}

TEST_F(CaptureBaseTest, SettersKeepReferencesAndCopiesAsTheyShould) {
  Rig rig(std::nullopt);
  EXPECT_EQ(rig.source->ReferenceCount(), 2) << "test and filter";
  EXPECT_EQ(rig.muxer->ReferenceCount(), 2);

  // A setter that released the old source before looking at the argument would fail here: the
  // source's count would drop and GetSource would no longer return it.
  EXPECT_EQ(rig.ref->SetSource(nullptr), E_FAIL);
  ICaptureStreamEx* got = nullptr;
  EXPECT_EQ(rig.ref->GetSource(&got), S_OK);
  EXPECT_EQ(got, static_cast<ICaptureStreamEx*>(rig.source.Get())) << "a null source keeps the current one";
  EXPECT_EQ(rig.source->ReferenceCount(), 3) << "GetSource adds a reference";
  // The raw pointer carries the reference that GetSource added. Left unreleased, it would make the
  // count after the replacement below 2 instead of 1.
  got->Release();

  auto other = MakeDouble<VideoFrameSource>(16, 16);
  rig.ref->SetSource(other.Get());
  EXPECT_EQ(rig.source->ReferenceCount(), 1) << "the replaced source is released";
  EXPECT_EQ(other->ReferenceCount(), 2);

  SettingsHead head{};
  auto* bytes = reinterpret_cast<uint8_t*>(&head);
  // Seven shares no factor with 256, so the pattern repeats only after 256 bytes and neighbouring
  // bytes differ; byte 37, for example, holds 259 - 256 = 3. A skipped or shifted field therefore
  // shows in the memcmp.
  for (size_t i = 0; i < sizeof head; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  rig.ref->SetSettings(&head);
  const SettingsHead back = rig.Settings();
  EXPECT_EQ(std::memcmp(&head, &back, sizeof head), 0) << "all 6256 bytes round-trip";

  int32_t value = 0;
  rig.ref->SetMuxerType(3);
  rig.ref->GetMuxerType(&value);
  EXPECT_EQ(value, 3);
  rig.ref->SetStreamId(42);
  rig.ref->GetStreamId(&value);
  EXPECT_EQ(value, 42);

  // The pointer starts as an invalid non-null value, so the null check below proves that the call
  // writes the out parameter even when it answers S_FALSE.
  CodecHeader* header = reinterpret_cast<CodecHeader*>(1);
  EXPECT_EQ(rig.ref->GetCodecHeader(&header), S_FALSE);
  EXPECT_EQ(header, nullptr) << "no header before Init";
}

// ---- Init ---------------------------------------------------------------------------

struct InitFailureCase {
  // The plugins list says which double offers which codes, code is what the settings ask for, and
  // sourceStart is what the source answers when Init starts it.
  const char* label;
  std::vector<kelvo::test::PluginListing> plugins;
  const char* code;
  bool withSource;
  HRESULT sourceStart;
  bool logsFallback;
};

// The fallback line is expected only for the two E264 cases. A failing C264 is already the
// software encoder, so there is nothing left to fall back to and Init gives up without that line.
TEST_F(CaptureBaseTest, InitFailsWithoutStartingTheWorker) {
  using kelvo::test::kCreateFailsDouble;
  using kelvo::test::kNoHeaderDouble;
  // In the last case one failing double offers both codes, so the E264 attempt and the C264
  // attempt after it both fail. In the case before it the second lookup finds no C264 at all.
  const InitFailureCase cases[] = {
      {"no source", {{kNoHeaderDouble, {"C264"}}}, "C264", false, S_OK, false},
      {"source start fails", {{kNoHeaderDouble, {"C264"}}}, "C264", true, E_FAIL, false},
      {"no encoder offers the key", {{kNoHeaderDouble, {"C264"}}}, "NONE", true, S_OK, false},
      {"software encoder cannot be created", {{kCreateFailsDouble, {"C264"}}}, "C264", true, S_OK, false},
      {"hardware fails and no software encoder", {{kCreateFailsDouble, {"E264"}}}, "E264", true, S_OK, true},
      {"hardware fails and software fails", {{kCreateFailsDouble, {"E264", "C264"}}}, "E264", true, S_OK, true},
  };
  for (const InitFailureCase& c : cases) {
    // Declared before the rig and so destroyed after it: the filter is gone before the plug-in
    // set-up is taken down.
    PluginFixture plugins(c.plugins);
    Rig rig(kelvo::test::VideoHead(kelvo::test::Code(c.code), 640, 480, 30.0), c.withSource);
    // Has to be set before Init, because Init is the call that starts the source.
    rig.source->SetStartResult(c.sourceStart);
    const LogCapture log;
    EXPECT_EQ(rig.ref->Init(), E_FAIL) << c.label;
    EXPECT_EQ(rig.filter->ThreadState(), BaseThread::kIdle) << c.label << ": no worker";
    EXPECT_EQ(log.Contains(kFallbackLine), c.logsFallback) << c.label;
  }
}

TEST_F(CaptureBaseTest, InitFailsAtOnceWhenTheWorkerCannotBeCreated) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  Rig rig(kelvo::test::VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
  // A stack of 2^62 bytes is more than the system can provide, so creating the thread fails. The
  // size must be set before Init, which creates the worker, and the shift needs a 64-bit size_t.
  rig.filter->SetThreadStackSize(static_cast<size_t>(1) << 62);
  const LogCapture log;
  EXPECT_EQ(rig.ref->Init(), E_FAIL) << "and no wait for a ready signal that never comes";
  EXPECT_TRUE(log.Contains("[CCaptureBase]Error!!! Init could not start the worker thread"));
}

TEST_F(CaptureBaseTest, WorkerWaitsForStartAfterInit) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  Rig rig(kelvo::test::VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
  ASSERT_EQ(rig.ref->Init(), S_OK);
  EXPECT_EQ(rig.source->StartCalls(), 1);
  // Gives a worker that does not wait for Start enough time to run through its short body. It
  // would then be finished, not running, at the next check.
  kelvo::test::SleepMs(50);
  EXPECT_EQ(rig.filter->ThreadState(), BaseThread::kRunning) << "held at the go event";
  rig.ref->Start();
  // Start does not wait for the worker to end, so the finished state is polled for instead of
  // being read once.
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return rig.filter->ThreadState() == BaseThread::kFinished; }))
      << "the base's own body only performs the hand-shake";
  rig.ref->Stop();
}

TEST_F(CaptureBaseTest, InitWhileTheWorkerRunsChangesNothing) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  Rig rig(kelvo::test::VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
  ASSERT_EQ(rig.ref->Init(), S_OK);
  // The check for a running worker has to come before any other work in Init. One creation, one
  // live handle and one source start afterwards show that the second call got no further.
  EXPECT_EQ(rig.ref->Init(), E_FAIL) << "the running worker keeps its encoder";
  const auto stats = Stats(kelvo::test::kNoHeaderDouble);
  EXPECT_EQ(stats->createCalls, 1);
  EXPECT_EQ(stats->liveHandles, 1);
  EXPECT_EQ(rig.source->StartCalls(), 1);
  rig.ref->Stop();
}

struct SizeCase {
  int32_t width;
  int32_t height;
  int32_t expectedWidth;
  int32_t expectedHeight;
};

// The size is taken as a pair. With 1280 x -1 the source's 800 x 600 replaces both values, never a
// mix such as 1280 x 600; only when neither side is -1 do the settings win.
TEST_F(CaptureBaseTest, VideoSizeComesFromTheSourceWhenEitherSideIsUnset) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  const SizeCase cases[] = {{-1, 720, 800, 600}, {1280, -1, 800, 600}, {-1, -1, 800, 600}, {1280, 720, 1280, 720}};
  for (const SizeCase& c : cases) {
    kelvo::test::ResetAllDoubleStats();
    Rig rig(kelvo::test::VideoHead(fourcc::kSoftwareH264, c.width, c.height, 30.0));
    rig.ref->SetMuxerType(2);
    ASSERT_EQ(rig.ref->Init(), S_OK);
    // The settings are checked as well as the encoder's block, because Init writes the size it
    // settled on back into them.
    EXPECT_EQ(rig.Settings().width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(rig.Settings().height, c.expectedHeight) << c.width << "x" << c.height;
    const auto stats = Stats(kelvo::test::kNoHeaderDouble);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->lastParams.video.fourcc, fourcc::kSoftwareH264);
    EXPECT_EQ(stats->lastParams.video.width, c.expectedWidth);
    EXPECT_EQ(stats->lastParams.video.height, c.expectedHeight);
    EXPECT_EQ(stats->lastParams.video.frameRate, 30.0);
    // This is the bit rate VideoHead puts in, passed on untouched for a software encoder.
    EXPECT_EQ(stats->lastParams.video.bitRate, 4000);
    EXPECT_EQ(stats->lastParams.audio.fourcc, 0u) << "the audio part stays clear for video";
    EXPECT_EQ(stats->lastParams.muxerType, 2);
    rig.ref->Stop();
  }
}

// For an audio stream the width and height fields carry the source's two audio values. The 8000
// and 6 set beforehand must be overwritten, whereas a complete video size in the settings is kept.
TEST_F(CaptureBaseTest, AudioValuesAlwaysComeFromTheSource) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"AAC "}}});
  SettingsHead head = kelvo::test::AudioHead(MakeFourcc("AAC "));
  head.width = 8000;
  head.height = 6;
  Rig rig(head);
  rig.source->SetAudioValues(48000, 2);
  rig.ref->SetMuxerType(1);
  ASSERT_EQ(rig.ref->Init(), S_OK);
  EXPECT_EQ(rig.Settings().width, 48000);
  EXPECT_EQ(rig.Settings().height, 2);
  const auto stats = Stats(kelvo::test::kNoHeaderDouble);
  ASSERT_TRUE(stats);
  // The trailing space belongs to the code: all four characters take part in the comparison.
  EXPECT_EQ(stats->createFourccs[0], MakeFourcc("AAC "));
  EXPECT_EQ(stats->lastParams.audio.fourcc, MakeFourcc("AAC "));
  EXPECT_EQ(stats->lastParams.audio.audioValue1, 48000);
  EXPECT_EQ(stats->lastParams.audio.audioValue2, 2);
  EXPECT_EQ(stats->lastParams.video.fourcc, 0u) << "the video part stays clear for audio";
  EXPECT_EQ(stats->lastParams.muxerType, 1);
  rig.ref->Stop();
}

// The code array has room for four characters and the closing zero. headRate goes into the
// settings; givenRate and givenBitRate are what the encoder must receive.
struct HardwareCase {
  const char code[5];
  double headRate;
  double givenRate;
  int32_t givenBitRate;
  bool logsReset;
};

// For N264 at 30 frames the sum is 1280 * 720 * 12 * 30 / 100 = 3317760. Its rate is already below
// 60 and stays the same, yet the reset line is still expected, so the log marks the adjustment
// step and not a changed rate.
TEST_F(CaptureBaseTest, HardwareEncodersGetAnAdjustedCopyOfTheBlock) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"E264", "N264", "C264"}}});
  const HardwareCase cases[] = {
      {"E264", 75.0, 60.0, 6635520, true},  // 1280 * 720 * 12 * 60 / 100
      {"N264", 30.0, 30.0, 3317760, true},
      {"C264", 75.0, 75.0, 4000, false},  // software: the filter's own block
  };
  for (const HardwareCase& c : cases) {
    kelvo::test::ResetAllDoubleStats();
    Rig rig(kelvo::test::VideoHead(MakeFourcc(c.code), 1280, 720, c.headRate));
    const LogCapture log;
    ASSERT_EQ(rig.ref->Init(), S_OK) << c.code;
    const auto stats = Stats(kelvo::test::kNoHeaderDouble);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->createFourccs[0], MakeFourcc(c.code));
    EXPECT_EQ(stats->lastParams.video.frameRate, c.givenRate) << c.code;
    EXPECT_EQ(stats->lastParams.video.bitRate, c.givenBitRate) << c.code;
    // Were the adjustment made on the filter's own block, E264 would report 60 here instead of 75,
    // and a later fallback would hand the lowered rate to the software encoder.
    EXPECT_EQ(rig.Settings().frameRate, c.headRate) << c.code << ": the filter keeps its own rate";
    EXPECT_EQ(log.Count(kResetRateLine), c.logsReset ? 1 : 0) << c.code;
    if (c.logsReset) {
      char expected[64];
      // The format prints six decimals, so a rate of 60 ends the line as 60.000000. Prefix and
      // number take 55 characters, which fits the buffer with its closing zero.
      std::snprintf(expected, sizeof expected, "%s%lf", kResetRateLine, c.givenRate);
      EXPECT_TRUE(log.Contains(expected)) << log.Added();
    }
    rig.ref->Stop();
  }
}

// triedFirst is the code the failing double must see. It differs from the requested one for CVTB,
// where the filter looks up VTHW first.
struct FallbackCase {
  const char code[5];
  uint32_t triedFirst;
};

TEST_F(CaptureBaseTest, FailedHardwareEncoderFallsBackToSoftware) {
  // The hardware codes go to a double whose creation fails and C264 to one that works, so the two
  // sets of counters separate the first attempt from the fallback.
  PluginFixture plugins(
      {{kelvo::test::kCreateFailsDouble, {"E264", "VTHW"}}, {kelvo::test::kNoHeaderDouble, {"C264"}}});
  const FallbackCase cases[] = {{"E264", fourcc::kE264}, {"CVTB", fourcc::kVTHW}};
  for (const FallbackCase& c : cases) {
    kelvo::test::ResetAllDoubleStats();
    Rig rig(kelvo::test::VideoHead(MakeFourcc(c.code), 1280, 720, 75.0));
    const LogCapture log;
    ASSERT_EQ(rig.ref->Init(), S_OK) << c.code;
    EXPECT_EQ(log.Count(kFallbackLine), 1) << c.code;
    EXPECT_EQ(rig.Settings().fourcc, fourcc::kSoftwareH264) << c.code << ": GetSettings reports the fallback";
    const auto failed = Stats(kelvo::test::kCreateFailsDouble);
    const auto software = Stats(kelvo::test::kNoHeaderDouble);
    ASSERT_TRUE(failed && software);
    // The count is checked before the array is read: exactly one attempt, so the hardware code is
    // not tried a second time.
    ASSERT_EQ(failed->createFourccCount, 1) << c.code;
    EXPECT_EQ(failed->createFourccs[0], c.triedFirst) << c.code;
    ASSERT_EQ(software->createFourccCount, 1) << c.code;
    EXPECT_EQ(software->createFourccs[0], fourcc::kSoftwareH264);
    EXPECT_EQ(software->lastParams.video.fourcc, fourcc::kSoftwareH264) << "the block says 'C264' too";
    // Had the copy prepared for E264 been reused, this would be 60 and the bit rate 6635520. The
    // 75 and 4000 show that the fallback starts again from the filter's own block.
    EXPECT_EQ(software->lastParams.video.frameRate, 75.0) << "software gets the unadjusted block";
    EXPECT_EQ(software->lastParams.video.bitRate, 4000);
    rig.ref->Stop();
  }
}

// ---- Codec header ---------------------------------------------------------------------

struct HeaderCase {
  // The file selects the double, and with it the header functions the encoder offers. A blob the
  // kind does not use is an empty vector.
  const char* file;
  int32_t kind;
  std::vector<uint8_t> blob1;
  std::vector<uint8_t> blob2;
};

// The pair functions take precedence. A double with only half of the pair gives no header at all,
// and the single header is used when no pair function exists.
TEST_F(CaptureBaseTest, CodecHeaderKindFollowsTheEncodersHeaderFunctions) {
  using namespace kelvo::test;
  // The arrays become vectors so that one comparison below covers both the length and the bytes.
  const std::vector<uint8_t> sps(std::begin(kDoubleSps), std::end(kDoubleSps));
  const std::vector<uint8_t> pps(std::begin(kDoublePps), std::end(kDoublePps));
  const std::vector<uint8_t> single(std::begin(kDoubleSingleHeader), std::end(kDoubleSingleHeader));
  const HeaderCase cases[] = {
      {kHeaderPairDouble, kelvo::kCodecHeaderPair, sps, pps},
      {kHalfPairDouble, kelvo::kCodecHeaderNone, {}, {}},  // GetHeader is not tried then
      {kSingleHeaderDouble, kelvo::kCodecHeaderSingle, single, {}},
      {kNoHeaderDouble, kelvo::kCodecHeaderNone, {}, {}},
  };
  for (const HeaderCase& c : cases) {
    PluginFixture plugins({{c.file, {"C264"}}});
    ResetAllDoubleStats();
    Rig rig(VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
    rig.ref->SetStreamId(7);
    ASSERT_EQ(rig.ref->Init(), S_OK) << c.file;
    CodecHeader* header = nullptr;
    // Unlike the filter without an encoder further down, this one has a header straight after
    // Init, even when the kind is none: S_OK then means that a header record exists, not that it
    // has data.
    ASSERT_EQ(rig.ref->GetCodecHeader(&header), S_OK) << c.file;
    const HeaderCall copy = CopyHeader(header);
    EXPECT_EQ(copy.kind, c.kind) << c.file;
    EXPECT_EQ(copy.streamId, 7) << c.file;
    EXPECT_EQ(copy.blob1, c.blob1) << c.file;
    EXPECT_EQ(copy.blob2, c.blob2) << c.file;
    if (c.kind == kelvo::kCodecHeaderNone) {
      EXPECT_EQ(header->blob1, nullptr) << c.file;
    }
    const auto stats = Stats(c.file);
    ASSERT_TRUE(stats);
    // The string_view compares the text; comparing the two char pointers would compare addresses.
    // The single-header double is left out because GetHeader is the expected route there.
    if (std::string_view(c.file) != kSingleHeaderDouble) {
      EXPECT_EQ(stats->getHeaderCalls, 0) << c.file << ": GetHeader stays unused beside GetHeaderPair";
    }
    rig.ref->Stop();
  }
}

TEST_F(CaptureBaseTest, ExtraDataFilterNeedsNoEncoderAndGetsAHeaderOnlyFromStop) {
  PluginFixture plugins;  // no configuration at all: any lookup would fail
  ComPtr<IEncodeFilter> filter = kelvo::test::TakeFirstReference(new kelvo::filters::CExtraDataEncodeFilter);
  auto source = MakeDouble<VideoFrameSource>(16, 16);
  filter->SetSource(source.Get());
  filter->SetStreamId(9);
  ASSERT_EQ(filter->Init(), S_OK);
  CodecHeader* header = reinterpret_cast<CodecHeader*>(1);
  // Init succeeded, yet there is still no header, because this filter has no encoder to build one
  // from. The record appears with Stop below, with kind none and the stream id 9.
  EXPECT_EQ(filter->GetCodecHeader(&header), S_FALSE);
  EXPECT_EQ(header, nullptr);
  SettingsHead head{};
  filter->GetSettings(&head);
  EXPECT_EQ(head.streamType, 0);
  EXPECT_EQ(head.fourcc, 0u);
  filter->Stop();
  ASSERT_EQ(filter->GetCodecHeader(&header), S_OK);
  EXPECT_EQ(header->kind, kelvo::kCodecHeaderNone);
  EXPECT_EQ(header->streamId, 9);
}

// ---- Stop and release ---------------------------------------------------------------

TEST_F(CaptureBaseTest, StopTellsTheSourceAndLetsGoOfItButKeepsEncoderAndMuxerStream) {
  // The double with a header pair is chosen on purpose: after Stop the header can be a pair again
  // only if the encoder is still there to be asked.
  PluginFixture plugins({{kelvo::test::kHeaderPairDouble, {"C264"}}});
  Rig rig(kelvo::test::VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
  ASSERT_EQ(rig.ref->Init(), S_OK);
  rig.ref->Start();
  EXPECT_EQ(rig.ref->Stop(), S_OK);
  EXPECT_EQ(rig.source->ControlCommands(), std::vector<uint32_t>{kelvo::control::kStopDelivering});
  EXPECT_EQ(rig.source->ReferenceCount(), 1) << "the source is released";
  EXPECT_EQ(rig.muxer->ReferenceCount(), 2) << "the muxer stream stays";
  EXPECT_EQ(Stats(kelvo::test::kHeaderPairDouble)->liveHandles, 1) << "the encoder stays";
  CodecHeader* header = nullptr;
  ASSERT_EQ(rig.ref->GetCodecHeader(&header), S_OK);
  EXPECT_EQ(header->kind, kelvo::kCodecHeaderPair) << "rebuilt from the encoder";

  EXPECT_EQ(rig.ref->Stop(), S_OK) << "a second Stop finds no worker and no source";
  // The first Stop let go of the source, so the second has nobody to send the command to and the
  // list keeps its single entry.
  EXPECT_EQ(rig.source->ControlCommands().size(), 1u);
  ASSERT_EQ(rig.ref->GetCodecHeader(&header), S_OK);
  EXPECT_EQ(header->kind, kelvo::kCodecHeaderPair) << "and only rebuilds the header";
}

TEST_F(CaptureBaseTest, StopCompletesWithASourceThatHasNoControlInterface) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  Rig rig(kelvo::test::VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
  // The source now refuses the control interface, so no stop command can reach it. Stop must still
  // end the worker and release the source.
  rig.source->SetAnswersControl(false);
  ASSERT_EQ(rig.ref->Init(), S_OK);
  rig.ref->Start();
  EXPECT_EQ(rig.ref->Stop(), S_OK);
  EXPECT_TRUE(rig.source->ControlCommands().empty());
  EXPECT_EQ(rig.source->ReferenceCount(), 1);
}

TEST_F(CaptureBaseTest, LastReleaseDestroysTheEncoderAndReleasesEverythingEvenWithoutStop) {
  PluginFixture plugins({{kelvo::test::kNoHeaderDouble, {"C264"}}});
  // Held by pointer so that the whole rig can be destroyed in the middle of the test, before the
  // counters are read.
  auto rig = std::make_unique<Rig>(kelvo::test::VideoHead(fourcc::kSoftwareH264, 640, 480, 30.0));
  ASSERT_EQ(rig->ref->Init(), S_OK);  // the worker now waits for go
  // These copies keep the doubles alive past the rig. Once the rig and the filter have dropped
  // theirs, the copy is the one reference left, hence the expected count of 1.
  auto source = rig->source;
  auto muxer = rig->muxer;
  // Start was never called, so destruction itself has to wake and end the worker that still waits
  // for it. Otherwise this line would hang.
  rig.reset();  // drops the filter's only reference
  const auto stats = Stats(kelvo::test::kNoHeaderDouble);
  EXPECT_EQ(stats->destroyCalls, 1);
  EXPECT_EQ(stats->liveHandles, 0);
  EXPECT_EQ(stats->misuseCalls, 0);
  EXPECT_EQ(source->ReferenceCount(), 1);
  EXPECT_EQ(muxer->ReferenceCount(), 1);
}

// ---- Pause and resume -------------------------------------------------------------

TEST_F(CaptureBaseTest, ResumeWithoutPauseChangesNothing) {
  Rig rig(std::nullopt);
  rig.filter->SetStartTime(123456789);
  EXPECT_EQ(rig.ref->Resume(), S_OK);
  EXPECT_EQ(rig.filter->StartTime(), 123456789u);
  EXPECT_EQ(rig.filter->LastPauseLength(), 0);
  // The hook belongs to a real resume. A call here would let a filter shift its time line by a
  // pause that never happened.
  EXPECT_TRUE(rig.filter->hookCalls.empty());
}

TEST_F(CaptureBaseTest, ResumeMeasuresFromTheLastPauseAndMovesTheStartTimeBeforeClearingTheFlag) {
  Rig rig(std::nullopt);
  const uint64_t start = kelvo::runtime::GetNanoTime();
  rig.filter->SetStartTime(start);
  rig.ref->Pause();
  // Ten times longer than the second wait, to tell the two starting points apart: measured from
  // the first Pause the length would be at least 220 ms, far above the roughly 20 ms allowed
  // below.
  kelvo::test::SleepMs(200);
  // Read before the second Pause, as afterResume is read after Resume. The interval encloses the
  // measured pause, so the upper bound holds however slow the machine is.
  const uint64_t beforeSecondPause = kelvo::runtime::GetNanoTime();
  rig.ref->Pause();
  kelvo::test::SleepMs(20);
  rig.ref->Resume();
  const uint64_t afterResume = kelvo::runtime::GetNanoTime();

  const int64_t pause = rig.filter->LastPauseLength();
  EXPECT_GT(pause, 0);
  EXPECT_LE(static_cast<uint64_t>(pause), afterResume - beforeSecondPause) << "measured from the second Pause";
  // The start moves by exactly the pause, so time counted from it leaves the pause out. With a
  // start of 1000 and a pause of 20 it becomes 1020, and an instant at 1030 counts as 10 instead
  // of 30.
  EXPECT_EQ(rig.filter->StartTime(), start + static_cast<uint64_t>(pause));
  ASSERT_EQ(rig.filter->hookCalls.size(), 1u);
  EXPECT_TRUE(rig.filter->hookCalls[0].paused) << "the time line moves while the worker still sees the pause";
  EXPECT_EQ(rig.filter->hookCalls[0].startTime, start + static_cast<uint64_t>(pause));
  EXPECT_EQ(rig.filter->hookCalls[0].pause, pause);

  // The first Resume cleared the paused state. If it had not, this call would add a second pause
  // to the start time and call the hook again.
  rig.ref->Resume();
  EXPECT_EQ(rig.filter->StartTime(), start + static_cast<uint64_t>(pause)) << "a second Resume changes nothing";
  EXPECT_EQ(rig.filter->hookCalls.size(), 1u);
}

}  // namespace
