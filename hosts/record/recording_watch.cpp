/*
 * Turns one snapshot of the muxer's status into a sentence saying why recording should stop, or
 * into nothing. RecordingProblem asks WriteFailure first, so a failed write is reported ahead of
 * any stream trouble it may have caused. No state is kept between calls; the caller supplies the
 * recorded time with each snapshot.
 */
#include "recording_watch.h"

#include <cstdio>
#include <cstring>

#include "utf16_text.h"

namespace kelvo::record {

namespace {

// The record's zero-terminated UTF-16 text; a lone surrogate becomes U+FFFD.
std::string TextOf(const KelvoChar (&text)[kMuxerStatusTextLength]) {
  std::u16string units;
  // The length bound also ends the loop for a text that fills the whole array without a
  // terminator.
  for (int i = 0; i < kMuxerStatusTextLength && text[i]; ++i) units.push_back(static_cast<char16_t>(text[i]));
  return ToUtf8(units);
}

}  // namespace

std::optional<std::string> WriteFailure(const MuxerStatus& status) {
  if (status.writeError == 0) return std::nullopt;
  const std::string text = TextOf(status.writeErrorText);
  const std::string reason = std::strerror(status.writeError);
  std::string message = "writing the recording failed: " + text;
  // The system's wording is added only when the muxer's text lacks it, so "No space left on
  // device" is not printed twice.
  if (text.find(reason) == std::string::npos) message += " (" + reason + ")";
  return message;
}

std::optional<std::string> RecordingProblem(const MuxerStatus& status, const std::vector<WatchedStream>& streams,
                                            double recordedSeconds) {
  if (auto failure = WriteFailure(status)) return failure;
  for (const WatchedStream& stream : streams) {
    // This pass covers every stream before packets are judged, which makes the indexing in the
    // second loop valid. A stream missing from the table is reported at once, whatever the
    // recorded time.
    if (stream.index < 0 || stream.index >= kMuxerStatusStreams || stream.index >= status.streamCount) {
      return "the " + stream.name + " stream is not recording: the muxer does not have it";
    }
    if (status.streams[stream.index].state == kMuxerStreamLeftOut) {
      return "the " + stream.name + " stream is not recording: the muxer left it out of the file";
    }
  }
  for (const WatchedStream& stream : streams) {
    const MuxerStreamStatus& state = status.streams[stream.index];
    // At 6 s with no packet, a stream in the waiting state is still within its 10 s, while one in
    // another state has passed its 5 s and is reported.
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
