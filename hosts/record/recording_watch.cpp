#include "recording_watch.h"

#include <cstdio>
#include <cstring>

namespace kelvo::record {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The record's zero-terminated UTF-16 text; a lone surrogate becomes U+FFFD.
std::string TextOf(const KelvoChar (&text)[kMuxerStatusTextLength]) {
  std::string out;
  for (int i = 0; i < kMuxerStatusTextLength && text[i]; ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    const char32_t next = i + 1 < kMuxerStatusTextLength ? static_cast<char16_t>(text[i + 1]) : 0;
    if ((unit & 0xFC00) == 0xD800 && (next & 0xFC00) == 0xDC00) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, (unit & 0xF800) == 0xD800 ? 0xFFFD : unit);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> WriteFailure(const MuxerStatus& status) {
  if (status.writeError == 0) return std::nullopt;
  const std::string text = TextOf(status.writeErrorText);
  const std::string reason = std::strerror(status.writeError);
  std::string message = "writing the recording failed: " + text;
  if (text.find(reason) == std::string::npos) message += " (" + reason + ")";
  return message;
}

std::optional<std::string> RecordingProblem(const MuxerStatus& status, const std::vector<WatchedStream>& streams,
                                            double recordedSeconds) {
  if (auto failure = WriteFailure(status)) return failure;
  for (const WatchedStream& stream : streams) {
    if (stream.index < 0 || stream.index >= kMuxerStatusStreams || stream.index >= status.streamCount) {
      return "the " + stream.name + " stream is not recording: the muxer does not have it";
    }
    if (status.streams[stream.index].state == kMuxerStreamLeftOut) {
      return "the " + stream.name + " stream is not recording: the muxer left it out of the file";
    }
  }
  for (const WatchedStream& stream : streams) {
    const MuxerStreamStatus& state = status.streams[stream.index];
    const double limit = state.state == kMuxerStreamWaiting ? kHeaderWaitSeconds : kFirstPacketSeconds;
    if (state.packetsWritten == 0 && recordedSeconds >= limit) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", limit);
      return "the " + stream.name + " stream is not recording: no packet of it in the first " + seconds +
             " s of recording";
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::record
