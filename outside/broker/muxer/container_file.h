// The container file of a recording, written through libavformat.
//
// Open creates "<output path>.part"; the streams are added, the header is
// written and Publish renames the file to the output path, so the output
// path never names a file without a header. Abandon closes and deletes the
// temporary file. Not thread-safe: the muxer holds its lock around it.
//
// Crash safety: Matroska clusters and MP4 fragments are closed at least
// every kFlushIntervalMs and the file is flushed after each, and the
// interleaving queue holds at most kInterleaveDeltaMs of packets, so a
// process killed mid-recording leaves all but its last second readable.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "muxer_track.h"
#include "muxer_type.h"

namespace broker::mux {

inline constexpr int64_t kFlushIntervalMs = 500;
inline constexpr int64_t kInterleaveDeltaMs = 250;

class ContainerFile {
 public:
  // quickTimeBrand: write type 2 with the QuickTime brand (PCM audio).
  ContainerFile(MuxerType type, std::string outputPath, bool quickTimeBrand);
  ContainerFile(const ContainerFile&) = delete;
  ContainerFile& operator=(const ContainerFile&) = delete;
  // Finishes the file when it is still open.
  ~ContainerFile();

  // False (logged) when the temporary file cannot be created.
  bool Open();
  // Before WriteHeader; the stream index, or -1 (logged).
  int AddStream(const StreamSetup& setup);
  bool WriteHeader();
  // Renames the temporary file to the output path; false (logged) leaves
  // it under its temporary name.
  bool Publish();

  // After WriteHeader.
  AVRational TimeBase(int streamIndex) const noexcept;
  // Whether each time stamp must be above the previous one of its stream.
  bool StrictTimes() const noexcept;
  // Takes the packet's payload; the libavformat result.
  int WritePacket(AVPacket* packet) noexcept;
  // Matroska: the packets queued so far go into the current cluster, which
  // ends, so that the key frame written next begins a cluster of its own.
  void CloseClusterBeforeKeyFrame() noexcept;

  // Trailer, then close; a file without a header is abandoned instead.
  // False (logged) when the trailer failed or there was no header.
  bool Finish();
  void Abandon() noexcept;

 private:
  const char* FormatName() const noexcept;
  AVDictionary* HeaderOptions() const;
  void CloseContext() noexcept;

  MuxerType type_;
  std::string outputPath_;
  std::string temporaryPath_;
  bool quickTimeBrand_;
  AVFormatContext* context_ = nullptr;
  bool headerWritten_ = false;
  bool published_ = false;
};

// libavformat's text for an error code.
std::string AvErrorText(int error);

}  // namespace broker::mux
