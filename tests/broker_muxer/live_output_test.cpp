// A live output whose writer is stuck (a server that takes the connection
// and never answers) is given up once its bounded queue is full, without
// ever blocking the caller, and its writer ends when it is finished.
#include "live_output.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "loopback_socket.h"
#include "media_fixture.h"

namespace muxer_test {
namespace {

TEST(MuxerLiveOutput, AStuckOutputIsGivenUpWhenItsQueueIsFullAndNeverBlocksTheCaller) {
  const LoopbackSocket silent(true);
  broker::mux::LiveOutput output(silent.RtmpAddress(), broker::mux::LiveProtocol::kRtmp);
  broker::mux::StreamSetup setup;
  setup.mediaType = AVMEDIA_TYPE_AUDIO;
  setup.codecId = AV_CODEC_ID_AAC;
  setup.sampleRate = 48000;
  setup.channels = 2;
  setup.extradata = EncodeAac(48000, 2, 1).config;
  output.Start({{setup, broker::mux::k100ns}});
  broker::mux::PacketPtr packet = broker::mux::AllocatePacket(64);
  ASSERT_TRUE(packet);
  constexpr size_t kOverBound = broker::mux::kLiveQueuePackets + 10;
  for (size_t i = 0; i < kOverBound; ++i) {
    packet->pts = packet->dts = static_cast<int64_t>(i) * 213333;
    output.Offer(*packet);
  }
  const broker::mux::LiveReport report = output.Read();
  EXPECT_EQ(report.state, broker::mux::LiveState::kFailed);
  EXPECT_EQ(report.code, ENOBUFS);
  EXPECT_NE(report.problem.find("cannot keep up"), std::string::npos) << report.problem;
  EXPECT_EQ(report.problem.find(kLoopbackKey), std::string::npos) << report.problem;
  EXPECT_EQ(report.sent, 0u);
  EXPECT_EQ(report.dropped, 10u) << "the packet over the bound and every one after it";
  output.Finish();  // the writer, interrupted in its handshake, ends
  EXPECT_EQ(output.Read().state, broker::mux::LiveState::kFailed);
}

}  // namespace
}  // namespace muxer_test
