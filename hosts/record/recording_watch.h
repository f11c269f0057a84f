// What the recorder learns from its muxer's status while recording: a
// write that failed (disk full, file size limit), or an audio or video
// stream that is not recording: the muxer left it out, or no packet of it
// reached the file within the first kFirstPacketSeconds of recording time
// (pauses not counted). While the muxer still holds the file's header back
// for a missing codec header, it decides itself which stream to leave out,
// after its own wait; such a stream is judged by its packets only after
// kHeaderWaitSeconds. Data streams ('keyb', 'mark', 'mice') may rightly
// have nothing to write and are not watched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kelvo/records.h"

namespace kelvo::record {

inline constexpr double kFirstPacketSeconds = 5.0;
inline constexpr double kHeaderWaitSeconds = 10.0;

struct WatchedStream {
  int index;         // in the muxer's AddStream order, which is the engine's stream table order
  std::string name;  // "video", "audio"
};

// The reason to stop, or nothing while the recording is sound.
std::optional<std::string> RecordingProblem(const MuxerStatus& status, const std::vector<WatchedStream>& streams,
                                            double recordedSeconds);
// The first write failure in words, or nothing when there was none.
std::optional<std::string> WriteFailure(const MuxerStatus& status);

}  // namespace kelvo::record
