// Where a live copy of a recording goes, read from the text of its target:
// an RTMP address (FLV), an SRT address (MPEG-TS) or a local HLS playlist
// (segments beside it). Every other address is refused, so that no other
// protocol of libavformat can be reached from an output name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace broker::mux {

enum class LiveProtocol { kRtmp, kSrt, kHls };

// Whether the text starts with a URL scheme ("name://"); a local path does not.
bool HasUrlScheme(std::string_view target) noexcept;
// The protocol of a live target: "rtmp://", "srt://" (any case of the
// scheme) or a local path ending in ".m3u8"; nothing for any other target.
std::optional<LiveProtocol> LiveProtocolOf(std::string_view target) noexcept;
// The libavformat muxer that writes it: "flv", "mpegts" or "hls".
const char* LiveFormatName(LiveProtocol protocol) noexcept;
// The target as it may be shown or logged: user and password, the RTMP
// stream key (everything after the application) and the values of the
// query (an SRT passphrase, a stream id) become "****".
std::string MaskedTarget(std::string_view target);

}  // namespace broker::mux
