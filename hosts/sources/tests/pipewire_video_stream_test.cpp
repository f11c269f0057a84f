// The PipeWire video source under a private PipeWire daemon: it agrees on
// the producer's size, hands the engine the producer's colour and follows
// it when it changes, repeats the last frame while the node sends none,
// and fails with a reason (not a hang) where there is no node to read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "media_session.h"
#include "pipewire_video_stream.h"
#include "support/wait_until.h"
#include "video_producer.h"

namespace kelvo::host {
namespace {

using test::MediaSession;
using test::VideoProducer;

struct Bgrx {
  uint8_t blue, green, red;
};

// The colour of every pixel of the frame, or nullopt when they differ.
std::optional<Bgrx> UniformColour(const SampleRecord& sample) {
  const BitmapInfoHeader& header = sample.bitmap.header;
  const auto* pixels = static_cast<const uint8_t*>(sample.bitmap.pixels);
  const size_t count = static_cast<size_t>(header.width) * header.height;
  for (size_t i = 1; i < count; ++i) {
    if (std::memcmp(pixels + i * 4, pixels, 3) != 0) return std::nullopt;
  }
  return Bgrx{pixels[0], pixels[1], pixels[2]};
}

// The x byte of the frame the stream hands out now: the producer's frame number.
std::optional<uint8_t> ShownTag(PipeWireVideoStream& stream) {
  SampleRecord* sample = nullptr;
  if (stream.GetSample(&sample) != S_OK || !sample) return std::nullopt;
  const uint8_t tag = static_cast<const uint8_t*>(sample->bitmap.pixels)[3];
  stream.ReleaseSample(sample);
  return tag;
}

bool Shows(PipeWireVideoStream& stream, Bgrx want) {
  SampleRecord* sample = nullptr;
  if (stream.GetSample(&sample) != S_OK || !sample) return false;
  const std::optional<Bgrx> colour = UniformColour(*sample);
  stream.ReleaseSample(sample);
  return colour && colour->blue == want.blue && colour->green == want.green && colour->red == want.red;
}

class PipeWireVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = test::MissingProgram({"dbus-daemon", "pipewire", "wireplumber"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process number keeps test runs that share the temporary folder apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("kelvo-" + std::to_string(getpid()) + "-" + std::string(info->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    session_ = std::make_unique<MediaSession>(folder_.string());
    ASSERT_EQ(session_->Error(), "");
  }
  void TearDown() override {
    session_.reset();
    std::error_code ignored;
    if (!HasFailure()) std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::unique_ptr<MediaSession> session_;
};

TEST_F(PipeWireVideo, FramesCarryTheProducersSizeAndColour) {
  VideoProducer producer(320, 240);
  ASSERT_NE(producer.NodeId(), 0u) << producer.Error();
  producer.Paint(200, 40, 10);
  std::string error;
  auto stats = std::make_shared<FrameStats>();
  Ref<PipeWireVideoStream> stream = PipeWireVideoStream::Connect({.nodeId = producer.NodeId()}, stats, &error);
  ASSERT_TRUE(stream) << error << "\n" << session_->Log("wireplumber");
  EXPECT_EQ(stream->Width(), 320);
  EXPECT_EQ(stream->Height(), 240);
  StreamInfo info{};
  ASSERT_EQ(stream->GetInfo(&info), S_OK);
  EXPECT_EQ(info.fourcc, MakeFourcc("ARGB"));
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);

  EXPECT_TRUE(kelvo::test::WaitUntil([&] {
    return Shows(*stream.Get(), {10, 40, 200});
  })) << "received "
      << stream->FramesReceived() << " of " << producer.FramesSent() << " frames";
  producer.Paint(0, 180, 255);
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return Shows(*stream.Get(), {255, 180, 0}); }));
  EXPECT_GT(stats->Read().frames, 0);
  EXPECT_EQ(stream->Lost(), std::nullopt);
}

TEST_F(PipeWireVideo, TheLastFrameIsRepeatedWhileTheNodeSendsNone) {
  VideoProducer producer(64, 48);
  ASSERT_NE(producer.NodeId(), 0u) << producer.Error();
  producer.Paint(90, 0, 160);
  std::string error;
  Ref<PipeWireVideoStream> stream = PipeWireVideoStream::Connect({.nodeId = producer.NodeId()}, nullptr, &error);
  ASSERT_TRUE(stream) << error;
  ASSERT_TRUE(kelvo::test::WaitUntil([&] { return Shows(*stream.Get(), {160, 0, 90}); }));
  producer.Hold(true);
  // Frames sent before the hold may still be on their way, for any time a
  // loaded machine keeps PipeWire's threads waiting; once the last one sent
  // is shown, none is left.
  const uint8_t lastSent = VideoProducer::FrameTag(producer.FramesSent());
  ASSERT_TRUE(kelvo::test::WaitUntil([&] { return ShownTag(*stream.Get()) == lastSent; }));
  const int64_t received = stream->FramesReceived();
  producer.Paint(255, 255, 255);  // not sent while held
  for (int pull = 0; pull < 10; ++pull) {
    EXPECT_TRUE(Shows(*stream.Get(), {160, 0, 90})) << "pull " << pull;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(stream->FramesReceived(), received);
  producer.Hold(false);
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return Shows(*stream.Get(), {255, 255, 255}); }));
}

TEST_F(PipeWireVideo, ANodeThatGoesAwayIsReportedLost) {
  auto producer = std::make_unique<VideoProducer>(64, 48);
  ASSERT_NE(producer->NodeId(), 0u) << producer->Error();
  std::string error;
  Ref<PipeWireVideoStream> stream = PipeWireVideoStream::Connect({.nodeId = producer->NodeId()}, nullptr, &error);
  ASSERT_TRUE(stream) << error;
  EXPECT_EQ(stream->Lost(), std::nullopt);
  producer.reset();
  EXPECT_TRUE(kelvo::test::WaitUntil([&] { return stream->Lost().has_value(); }));
}

TEST_F(PipeWireVideo, ConnectFailsWithAReasonWhereThereIsNothingToRead) {
  struct Case {
    const char* what;
    PipeWireVideoTarget target;
    const char* runtime;  // a PipeWire runtime folder other than the session's, or null
  };
  const Case cases[] = {
      {"a node that does not exist", {.nodeId = 4000, .negotiationSeconds = 1.5}, nullptr},
      {"no daemon", {.negotiationSeconds = 1.5}, "/nonexistent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.runtime) setenv("PIPEWIRE_RUNTIME_DIR", c.runtime, 1);
    std::string error;
    Ref<PipeWireVideoStream> stream = PipeWireVideoStream::Connect(c.target, nullptr, &error);
    setenv("PIPEWIRE_RUNTIME_DIR", session_->RuntimeFolder().c_str(), 1);
    EXPECT_FALSE(stream);
    EXPECT_NE(error, "");
  }
}

}  // namespace
}  // namespace kelvo::host
