// Stream admission picks the filter for each kind of host stream, sends the
// host its control commands in order, puts a colour-converting source in
// front of video exactly when needed, and adjusts the settings it hands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/com_ptr.h"
#include "engine/admission_rules.h"
#include "engine/kelvo_ex.h"
#include "engine_table_access.h"
#include "journal_host_stream.h"
#include "sources/pixel_formats.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

namespace {

using namespace kelvo;
using namespace kelvo::testing;
using kelvo::engine::CKelvoEx;
using kelvo::engine::EngineTableAccess;
using Options = JournalHostStream::Options;

// An object that is no capture stream at all.
class PlainUnknown final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the object lives on the test's stack and nothing reads them.
  ULONG AddRef() noexcept override { return 2; }
  ULONG Release() noexcept override { return 1; }
};

// Everything not named here stays zero, including the crop rectangle in the tail. A test that
// leaves that rectangle alone asks for no cropping.
CaptureSettings VideoSettings(uint32_t fourcc, int32_t width, int32_t height, double frameRate) {
  CaptureSettings settings{};
  settings.head.streamType = kStreamTypeVideo;
  settings.head.fourcc = fourcc;
  settings.head.width = width;
  settings.head.height = height;
  settings.head.frameRate = frameRate;
  return settings;
}

// Gives each test an engine, and host doubles that outlive it. The engine is a raw pointer with
// one explicit reference, so TearDown decides when it goes, and hosts_ is destroyed only after
// that.
class StreamAdmission : public ::testing::Test {
 protected:
  void SetUp() override {
    // No encoder configuration: admission must not depend on one, and a
    // filter initialised at admission finds nothing.
    configDir_ = std::filesystem::temp_directory_path() / "kelvo-admission-config";
    std::filesystem::create_directories(configDir_);
    kelvo::test::SetEnvironment("KELVO_CONFIG_DIR", configDir_.string());
    kelvo::test::SetEnvironment("KELVO_PLUGIN_BASE_DIR", configDir_.string());
    engine_ = new CKelvoEx();
    static_cast<IKelvoEx*>(engine_)->AddRef();
  }
  void TearDown() override {
    // Comes first, while the host doubles that the filters may still refer to are alive and the
    // environment is still the one the test ran with.
    static_cast<IKelvoEx*>(engine_)->Release();  // stops what was admitted
    kelvo::test::SetEnvironment("KELVO_CONFIG_DIR", std::nullopt);
    kelvo::test::SetEnvironment("KELVO_PLUGIN_BASE_DIR", std::nullopt);
    // Only the GPU probe test sets this variable, but it is reset for every test so that no probe
    // code carries over into the next one.
    kelvo::test::SetEnvironment("KELVO_GPU_CAPS", std::nullopt);
    std::filesystem::remove_all(configDir_);
  }

  // Each double has its own allocation, so references returned earlier, and pointers held by the
  // engine, stay valid when the vector grows.
  JournalHostStream& Host(Options options) {
    hosts_.push_back(std::make_unique<JournalHostStream>(options));
    return *hosts_.back();
  }
  // The double has several interface bases, so the cast names the one through which it is handed
  // over.
  HRESULT Admit(JournalHostStream& host, const CaptureSettings* settings) {
    return engine_->AddCaptureStream(static_cast<ICaptureStreamEx*>(&host), settings);
  }
  int32_t Count() const { return EngineTableAccess::Count(*engine_); }
  // Needs at least one admitted stream, since an empty table would give index -1. The pointer is
  // borrowed from the table and carries no reference.
  IEncodeFilter* Last() const { return EngineTableAccess::Filter(*engine_, Count() - 1); }
  // Reads the settings back from the filter, so it shows what the engine handed on after its
  // adjustments and not what the test passed in.
  SettingsHead LastSettings() const {
    SettingsHead head{};
    Last()->GetSettings(&head);
    return head;
  }
  // The source the last filter reads from, and what it reports.
  StreamInfo LastSourceInfo(bool* isHost = nullptr, JournalHostStream* host = nullptr) const {
    ComPtr<ICaptureStreamEx> source;
    // GetSource hands over a reference, which the ComPtr gives back on return, so looking at the
    // source leaves its count as it was.
    Last()->GetSource(source.ReleaseAndGetAddressOf());
    StreamInfo info{};
    if (source) source->GetInfo(&info);
    // Both sides are pointers to the same interface. A pointer to another base of the double could
    // differ although the object is the same.
    if (isHost) *isHost = source.Get() == static_cast<ICaptureStreamEx*>(host);
    return info;
  }

  CKelvoEx* engine_ = nullptr;
  std::vector<std::unique_ptr<JournalHostStream>> hosts_;
  std::filesystem::path configDir_;
};

TEST_F(StreamAdmission, RefusesNullStreamsAndObjectsThatAreNoStream) {
  PlainUnknown notAStream;
  EXPECT_EQ(engine_->AddCaptureStream(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(engine_->AddCaptureStream(&notAStream, nullptr), E_FAIL);
  EXPECT_EQ(Count(), 0);
}

TEST_F(StreamAdmission, ExtraDataStreamsGetTheirFilterByTheSourceKind) {
  const struct {
    uint32_t sourceFourcc;
    bool admitted;
    bool answersStream;  // the cursor capture stream is also a stream
  } cases[] = {
      {fourcc::kKeyboard, true, false},
      {fourcc::kMarker, true, false},
      {fourcc::kMouse, true, true},
      {fourcc::kYV12, false, false},
  };
  for (const auto& c : cases) {
    // The stream id 3 comes from the host's property interface, and has to arrive both in the
    // engine's table and in the new filter.
    JournalHostStream& host = Host({.streamType = kStreamTypeExtraData, .fourcc = c.sourceFourcc, .streamId = 3});
    const int32_t before = Count();
    EXPECT_EQ(Admit(host, nullptr), c.admitted ? S_OK : E_FAIL) << "a null settings record means extra data";
    // The test stops here on a mismatch, because Last() would otherwise look at the filter of an
    // earlier case.
    ASSERT_EQ(Count(), before + (c.admitted ? 1 : 0));
    if (!c.admitted) continue;
    ComPtr<ICaptureStreamEx> stream;
    Last()->QueryInterface(IID_ICaptureStreamEx, stream.ReleaseAndGetVoidAddress());
    EXPECT_EQ(static_cast<bool>(stream), c.answersStream);
    EXPECT_EQ(EngineTableAccess::StreamId(*engine_, Count() - 1), 3);
    int32_t streamId = 0;
    Last()->GetStreamId(&streamId);
    EXPECT_EQ(streamId, 3);
  }
}

TEST_F(StreamAdmission, FailingSourcesAndUnknownTypesLeaveTheTableAlone) {
  CaptureSettings audio{};
  audio.head.streamType = kStreamTypeAudio;
  CaptureSettings unknown{};
  unknown.head.streamType = 5;
  const CaptureSettings video = VideoSettings(fourcc::kSoftwareH264, 0, 0, 30.0);
  EXPECT_EQ(Admit(Host({.streamType = kStreamTypeAudio, .initResult = E_FAIL}), &audio), E_FAIL);
  // The source here is an ordinary video stream, so the refusal comes from the type 5 in the
  // settings.
  EXPECT_EQ(Admit(Host({.streamType = kStreamTypeVideo}), &unknown), E_FAIL);
  EXPECT_EQ(Admit(Host({.initResult = E_FAIL}), &video), E_FAIL);
  EXPECT_EQ(Admit(Host({.infoResult = E_FAIL}), &video), E_FAIL);
  EXPECT_EQ(Count(), 0);
  // The same audio settings pass once the source's Init succeeds, which shows that the first
  // refusal was due to the source and not to the settings.
  EXPECT_EQ(Admit(Host({.streamType = kStreamTypeAudio}), &audio), S_OK);
  EXPECT_EQ(Count(), 1);
}

TEST_F(StreamAdmission, VideoCommandsComeInOrderWithTheEvenedRectangle) {
  CaptureSettings settings = VideoSettings(fourcc::kSoftwareH264, 1280, 720, 25.0);
  // The right and bottom edges belong to the rectangle, so 0 to 1920 is 1921 columns and 0 to 1080
  // is 1081 rows. Both are odd, and lowering each edge by one gives the even 1920 by 1080 checked
  // below.
  settings.tail.crop = {0, 0, 1920, 1080};
  JournalHostStream& host = Host({.fourcc = fourcc::kYV12, .streamId = 1});
  ASSERT_EQ(Admit(host, &settings), S_OK);
  const std::vector<uint32_t> expected = {control::kFrameRate, control::kCaptureRect, control::kStreamIdOneBlock,
                                          control::kPixelFormat};
  EXPECT_EQ(host.Commands(), expected);
  // The indexes follow the expected list above: 0 is the frame rate, 1 the rectangle and 3 the
  // pixel format. Adding or moving a command means renumbering these checks.
  EXPECT_EQ(host.controls[0].frameRate, 25.0);
  EXPECT_EQ(host.controls[1].rect.right, 1919);
  EXPECT_EQ(host.controls[1].rect.bottom, 1079);
  EXPECT_EQ(host.controls[3].fourcc, fourcc::kYV12);

  CaptureSettings slow = VideoSettings(fourcc::kSoftwareH264, 0, 0, 1.0);
  JournalHostStream& second = Host({.fourcc = fourcc::kYV12});
  ASSERT_EQ(Admit(second, &slow), S_OK);
  const std::vector<uint32_t> slowCommands = second.Commands();
  EXPECT_EQ(std::count(slowCommands.begin(), slowCommands.end(), control::kFrameRate), 0)
      << "a frame rate of exactly 1.0 is not sent";
}

TEST_F(StreamAdmission, AStreamWithoutControlOrPropertyIsStillAdmitted) {
  const CaptureSettings settings = VideoSettings(fourcc::kSoftwareH264, 640, 480, 30.0);
  // The double is given stream id 9 but no interface to report it through, so the 0 found in the
  // table is the engine's default and not a value read from the host.
  JournalHostStream& host = Host({.fourcc = fourcc::kYV12, .streamId = 9, .hasControl = false, .hasProperty = false});
  ASSERT_EQ(Admit(host, &settings), S_OK);
  EXPECT_TRUE(host.controls.empty());
  EXPECT_EQ(EngineTableAccess::StreamId(*engine_, 0), 0) << "no property interface: stream id 0";
}

TEST_F(StreamAdmission, ConverterIsInsertedExactlyWhenTheSourceNeedsIt) {
  // YV12 is read directly unless a crop is asked for, H264 stays direct even with a crop, MJPG
  // without a crop is direct too, and UYVY needs the converter without any crop.
  const struct {
    uint32_t sourceFourcc;
    CropRect crop;
    bool converter;
  } cases[] = {
      {fourcc::kYV12, {0, 0, 0, 0}, false},     {fourcc::kYV12, {0, 0, 959, 539}, true},
      {fourcc::kH264, {0, 0, 959, 539}, false}, {fourcc::kMJPG, {0, 0, 0, 0}, false},
      {MakeFourcc("UYVY"), {0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    CaptureSettings settings = VideoSettings(fourcc::kSoftwareH264, 0, 0, 30.0);
    settings.tail.crop = c.crop;
    JournalHostStream& host = Host({.fourcc = c.sourceFourcc});
    ASSERT_EQ(Admit(host, &settings), S_OK);
    bool readsHost = false;
    // Asks the source that the filter really reads from. With a converter in between, that is not
    // the host, and the reported format is the converter's output.
    const StreamInfo info = LastSourceInfo(&readsHost, &host);
    EXPECT_EQ(readsHost, !c.converter) << std::hex << c.sourceFourcc;
    if (c.converter) {
      EXPECT_EQ(info.fourcc, fourcc::kYV12) << "the converter delivers YV12";
    }
  }
}

// A converter without a pixel format for the source would start and publish
// nothing: such a stream is refused at admission with its own code, and
// the log names the format. Every FOURCC of the table is still taken, and
// sources that need no converter are not looked at.
TEST_F(StreamAdmission, VideoWhosePixelFormatCannotBeConvertedIsRefused) {
  // The logged number holds the first character in its lowest byte: 'I420' is 0x49, 0x34, 0x32,
  // 0x30 in memory and reads as 0x30323449. The settings' format matters as well, since I420 is
  // refused for the software encoder but admitted with kCVTB.
  const struct {
    uint32_t sourceFourcc;
    uint32_t settingsFourcc;
    CropRect crop;
    const char* logged;  // the refusal's text, or null when admitted
  } cases[] = {
      {0, fourcc::kSoftwareH264, {0, 0, 0, 0}, "(0x00000000) cannot be converted to YV12"},
      {MakeFourcc("I420"), fourcc::kSoftwareH264, {0, 0, 0, 0}, "pixel format 'I420' (0x30323449) cannot be"},
      {MakeFourcc("BGRA"), fourcc::kHWEC, {0, 0, 0, 0}, "pixel format 'BGRA' (0x41524742) cannot be"},
      {MakeFourcc("I420"), fourcc::kVT64, {0, 0, 0, 0}, "pixel format 'I420'"},  // after the push fallback
      {MakeFourcc("I420"), fourcc::kCVTB, {0, 0, 0, 0}, nullptr},                // the filter takes the host's frames
      {fourcc::kH264, fourcc::kSoftwareH264, {0, 0, 959, 539}, nullptr},
      {fourcc::kYV12, fourcc::kSoftwareH264, {0, 0, 959, 539}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.sourceFourcc << " with " << c.settingsFourcc);
    CaptureSettings settings = VideoSettings(c.settingsFourcc, 0, 0, 30.0);
    settings.tail.crop = c.crop;
    JournalHostStream& host = Host({.fourcc = c.sourceFourcc});
    // Taken anew for each case, because admitted rows stay in the table and the count grows
    // through the loop.
    const int32_t before = Count();
    const int references = host.references.load();
    // Created just before the admission, so that the counts below cover the lines of this one
    // case.
    const kelvo::test::LogCapture log;
    const HRESULT result = Admit(host, &settings);
    if (!c.logged) {
      EXPECT_EQ(result, S_OK);
      EXPECT_EQ(Count(), before + 1);
      continue;
    }
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(Count(), before);
    EXPECT_EQ(host.references.load(), references) << "no reference kept on a refused stream";
    EXPECT_EQ(log.Count(c.logged), 1) << log.Added();
    EXPECT_EQ(log.Count("[CKelvoEx]AddCaptureStream failed!!!"), 1);
  }
  // A row with fourcc 0 ends the table. These streams join the three admitted above in the same
  // engine, so together they have to fit into kMaxStreams.
  for (const sources::FourccRow* row = sources::kFourccTable; row->fourcc != 0; ++row) {
    const CaptureSettings settings = VideoSettings(fourcc::kSoftwareH264, 0, 0, 30.0);
    EXPECT_EQ(Admit(Host({.fourcc = row->fourcc}), &settings), S_OK) << std::hex << row->fourcc;
  }
}

TEST_F(StreamAdmission, ConverterOutputSizeAndFrameRateAreAdjusted) {
  // With no usable size the source's 1366x768 is taken. In the crop case both edges count: 739 -
  // 100 + 1 is 640 columns, and 530 - 50 + 1 is 481 rows, evened down to 480.
  const struct {
    int32_t width, height;
    double frameRate;
    CropRect crop;
    int32_t expectedWidth, expectedHeight;
    double expectedRate;
  } cases[] = {
      {0, 0, 30.0, {0, 0, 0, 0}, 1366, 768, 30.0},
      {1280, 0, 30.0, {0, 0, 0, 0}, 1366, 768, 30.0},     // one missing: both replaced
      {640, 481, 0.0, {0, 0, 0, 0}, 640, 480, 30.0},      // odd height evened; rate 0 -> 30
      {641, 721, 60.0, {0, 0, 0, 0}, 641, 720, 60.0},     // the width is kept
      {0, 0, 30.0, {100, 50, 739, 530}, 640, 480, 30.0},  // the crop size
  };
  for (const auto& c : cases) {
    CaptureSettings settings = VideoSettings(fourcc::kSoftwareH264, c.width, c.height, c.frameRate);
    settings.tail.crop = c.crop;
    // UYVY forces a converter in every case, and 1366x768 matches none of the sizes in the
    // settings, so it is clear where a resulting size came from.
    ASSERT_EQ(Admit(Host({.fourcc = MakeFourcc("UYVY"), .width = 1366, .height = 768}), &settings), S_OK);
    const SettingsHead head = LastSettings();
    EXPECT_EQ(head.width, c.expectedWidth);
    EXPECT_EQ(head.height, c.expectedHeight);
    EXPECT_EQ(head.frameRate, c.expectedRate);
  }
  // The counterpart to the third case: YV12 without a crop gets no converter, and the rate of 0
  // that became 30 there is handed on unchanged.
  CaptureSettings noConverter = VideoSettings(fourcc::kSoftwareH264, 0, 0, 0.0);
  ASSERT_EQ(Admit(Host({.fourcc = fourcc::kYV12}), &noConverter), S_OK);
  EXPECT_EQ(LastSettings().frameRate, 0.0) << "without a converter the rate stays";
}

TEST_F(StreamAdmission, RatesThatWouldRunUnpacedBecome30ForHostFilterAndMuxer) {
  // 1000.0 is still kept and 1000.5 is already replaced. NaN has its own case because every
  // ordered comparison with it is false, so a plain check for rates above the limit would let it
  // through.
  const struct {
    double frameRate;
    double expectedRate;
  } cases[] = {
      {std::numeric_limits<double>::infinity(), 30.0},  {1e9, 30.0},      {1000.5, 30.0},
      {std::numeric_limits<double>::quiet_NaN(), 30.0}, {1000.0, 1000.0}, {59.94, 59.94},
  };
  for (const auto& c : cases) {
    // Six rates with two sources make twelve admissions into one engine, none of which is removed
    // before the test ends.
    for (const uint32_t sourceFourcc : {fourcc::kYV12, MakeFourcc("UYVY")}) {  // without and with a converter
      SCOPED_TRACE(::testing::Message() << c.frameRate << " from " << std::hex << sourceFourcc);
      CaptureSettings settings = VideoSettings(fourcc::kSoftwareH264, 640, 480, c.frameRate);
      JournalHostStream& host = Host({.fourcc = sourceFourcc});
      ASSERT_EQ(Admit(host, &settings), S_OK);
      EXPECT_EQ(LastSettings().frameRate, c.expectedRate);
      // Guards the reads of element 0 below, which would be out of range if the host had received
      // no command.
      ASSERT_FALSE(host.controls.empty());
      EXPECT_EQ(host.Commands()[0], control::kFrameRate);
      EXPECT_EQ(host.controls[0].frameRate, c.expectedRate) << "the host paces at the rate recorded";
    }
  }
}

TEST_F(StreamAdmission, GpuProbeChoosesTheEncoderAndTheBitRate) {
  const struct {
    const char* code;
    uint32_t fourcc;
    bool bitRate;
  } cases[] = {{"0", fourcc::kSoftwareH264, false},
               {"2", fourcc::kSoftwareH264, false},
               {"1", fourcc::kNvidiaH264, true},
               {"5", fourcc::kCAMF, true}};
  for (const auto& c : cases) {
    // Set before each admission on the same engine. The expected encoder changes from case to
    // case, so the code has to be read per admission and cannot be remembered from the first one.
    kelvo::test::SetEnvironment("KELVO_GPU_CAPS", std::string(c.code));
    const CaptureSettings settings = VideoSettings(fourcc::kHWEC, 1280, 720, 25.0);
    JournalHostStream& host = Host({.fourcc = fourcc::kYV12, .width = 1280, .height = 720});
    ASSERT_EQ(Admit(host, &settings), S_OK);
    const SettingsHead head = LastSettings();
    EXPECT_EQ(head.fourcc, c.fourcc) << c.code;
    EXPECT_EQ(head.bitRateFlag, c.bitRate ? 1 : 0);
    // The expected 2764800 equals 3 x 1280 x 720 and belongs to the settings above, so change them
    // together. The software cases leave both the flag and the rate at zero.
    EXPECT_EQ(head.bitRate, c.bitRate ? 2764800 : 0);
    const std::vector<uint32_t> commands = host.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), control::kPixelFormat), 0)
        << "the probe path sends no pixel format";
  }
}

TEST_F(StreamAdmission, HardwarePushWithoutPushInterfaceFallsBackToSoftware) {
  const CaptureSettings settings = VideoSettings(fourcc::kVT64, 0, 0, 30.0);
  // Push is off by default in the double, so the hardware format cannot be served. UYVY is chosen
  // so that the fallback also shows in the source, as the software filter cannot read it directly.
  JournalHostStream& host = Host({.fourcc = MakeFourcc("UYVY"), .width = 800, .height = 600});
  ASSERT_EQ(Admit(host, &settings), S_OK);
  EXPECT_EQ(LastSettings().fourcc, fourcc::kSoftwareH264);
  // Starts as the opposite of the expected answer, so a value that was never written would fail
  // the check.
  bool readsHost = true;
  LastSourceInfo(&readsHost, &host);
  EXPECT_FALSE(readsHost) << "the software filter gets a converter for UYVY";
}

TEST_F(StreamAdmission, HardwarePushWhoseFilterFailsIsWithdrawnBeforeTheSoftwareFallback) {
  // No encoder is configured, so the hardware filter's Init fails.
  const CaptureSettings settings = VideoSettings(fourcc::kVTHW, 0, 0, 30.0);
  // With push available the hardware path is really tried, unlike in the previous test, and gives
  // up only when its filter fails.
  JournalHostStream& host = Host({.fourcc = fourcc::kYV12, .hasPush = true});
  ASSERT_EQ(Admit(host, &settings), S_OK);
  ASSERT_EQ(host.registrations.size(), 1u);
  EXPECT_EQ(host.registrations[0], nullptr) << "only ever withdrawn, never registered";
  const std::vector<uint32_t> commands = host.Commands();
  // Gives the position of the first occurrence, which matters because kPixelFormat is sent twice:
  // once for the hardware attempt and once for the fallback.
  const auto at = [&](uint32_t command) {
    return std::find(commands.begin(), commands.end(), command) - commands.begin();
  };
  EXPECT_LT(at(control::kPixelFormat), at(control::kPushAttemptFailed));
  std::vector<uint32_t> formats;
  for (const ControlCall& call : host.controls) {
    if (call.command == control::kPixelFormat) formats.push_back(call.fourcc);
  }
  // The first format belongs to the hardware attempt and the second to the software filter.
  // Without the second command the host would go on delivering a format chosen for a filter that
  // is gone.
  EXPECT_EQ(formats, (std::vector<uint32_t>{fourcc::kYUV2, fourcc::kYV12}));
  EXPECT_EQ(LastSettings().fourcc, fourcc::kSoftwareH264);
  EXPECT_EQ(Count(), 1) << "one software filter, the hardware one is gone";
}

TEST_F(StreamAdmission, PassThroughTakesTheSourceSizeAndRegistersTheFilter) {
  const CaptureSettings settings = VideoSettings(fourcc::kUREG, 0, 0, 30.0);
  JournalHostStream& host = Host({.fourcc = fourcc::kH264, .width = 1280, .height = 720, .hasPush = true});
  ASSERT_EQ(Admit(host, &settings), S_OK);
  // The settings carry a size of 0 by 0, so 1280 by 720 can only have come from the source.
  EXPECT_EQ(LastSettings().width, 1280);
  EXPECT_EQ(LastSettings().height, 720);
  ASSERT_EQ(host.registrations.size(), 1u);
  EXPECT_NE(host.registrations[0], nullptr);
  EXPECT_EQ(host.Commands(), (std::vector<uint32_t>{control::kPassThroughSetup}));
  host.RegisterHandler(nullptr);

  // Without the push interface this format is refused outright. There is no software fallback as
  // there is for kVT64, and the count stays at the one stream admitted before.
  JournalHostStream& withoutPush = Host({.fourcc = fourcc::kH264});
  EXPECT_EQ(Admit(withoutPush, &settings), E_FAIL);
  EXPECT_EQ(Count(), 1);
}

TEST_F(StreamAdmission, AFullTableRefusesTheNextStreamAndChangesNothing) {
  // One double serves for all the admissions, each adding its own table entry. A marker stream is
  // used because it is admitted without any encoder configured.
  JournalHostStream& host = Host({.streamType = kStreamTypeExtraData, .fourcc = fourcc::kMarker});
  for (int i = 0; i < engine::kMaxStreams; ++i) ASSERT_EQ(Admit(host, nullptr), S_OK) << i;
  // Sampled once the table is full, so the comparison covers the refused call alone and not the
  // references that the admitted filters hold.
  const int before = host.references.load();
  EXPECT_EQ(Admit(host, nullptr), E_FAIL);
  EXPECT_EQ(Count(), engine::kMaxStreams);
  EXPECT_EQ(host.references.load(), before) << "nothing taken from the refused stream";
}

}  // namespace
