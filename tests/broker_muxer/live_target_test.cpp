// Which targets are live outputs and how each is shown: only rtmp:// and
// srt:// addresses and local .m3u8 playlists are taken, and the RTMP key,
// user and password and the query's values never show in the clear.
#include "live_target.h"

#include <gtest/gtest.h>

namespace broker::mux {
namespace {

TEST(LiveTarget, OnlyRtmpSrtAndLocalPlaylistsAreLiveOutputs) {
  const struct {
    const char* target;
    std::optional<LiveProtocol> protocol;
    bool url;
  } cases[] = {
      {"rtmp://127.0.0.1/live/key", LiveProtocol::kRtmp, true},
      {"RTMP://example.org:1935/app/key", LiveProtocol::kRtmp, true},
      {"srt://127.0.0.1:9000", LiveProtocol::kSrt, true},
      {"srt://127.0.0.1:9000?passphrase=abcdefghij", LiveProtocol::kSrt, true},
      {"/home/me/live/stream.m3u8", LiveProtocol::kHls, false},
      {"stream.M3U8", LiveProtocol::kHls, false},
      {"rtmps://example.org/app/key", std::nullopt, true},
      {"http://127.0.0.1/live.m3u8", std::nullopt, true},
      {"file:///tmp/stream.m3u8", std::nullopt, true},
      {"pipe:stream.m3u8", std::nullopt, false},
      {"tcp://127.0.0.1:1935", std::nullopt, true},
      {"/home/me/recording.mkv", std::nullopt, false},
      {"a folder/odd name://x.mkv", std::nullopt, false},
      {".m3u8", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiveProtocolOf(c.target), c.protocol) << c.target;
    EXPECT_EQ(HasUrlScheme(c.target), c.url) << c.target;
  }
  EXPECT_STREQ(LiveFormatName(LiveProtocol::kRtmp), "flv");
  EXPECT_STREQ(LiveFormatName(LiveProtocol::kSrt), "mpegts");
  EXPECT_STREQ(LiveFormatName(LiveProtocol::kHls), "hls");
}

TEST(LiveTarget, CredentialsAreMaskedAndTheRestShows) {
  const struct {
    const char* target;
    const char* shown;
  } cases[] = {
      {"rtmp://127.0.0.1:1935/live/secret", "rtmp://127.0.0.1:1935/live/****"},
      {"rtmp://host/app/key/with/slashes", "rtmp://host/app/****"},
      {"rtmp://user:pass@host/app/key", "rtmp://****@host/app/****"},
      {"rtmp://host/app", "rtmp://host/app"},
      {"rtmp://host/app/", "rtmp://host/app/"},
      {"srt://127.0.0.1:9000", "srt://127.0.0.1:9000"},
      {"srt://host:9000?passphrase=abcdefghij&latency=200", "srt://host:9000?passphrase=****&latency=****"},
      {"srt://host:9000?streamid=#!::r=live/key,m=publish", "srt://host:9000?streamid=****"},
      {"/home/me/stream.m3u8", "/home/me/stream.m3u8"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedTarget(c.target), c.shown) << c.target;
}

}  // namespace
}  // namespace broker::mux
