// The container file of a recording, written through libavformat.
//
// Open refuses an output path that names anything but a regular file,
// locks and creates "<output path>.part"; the streams are added, the header
// is written, and the file is renamed to the output path only once media
// is out in it (the first Matroska cluster, MP4 fragment or TS packet after
// the header) or it is finished: the output path never names a file that
// a player cannot open, and an earlier recording there stays until the new
// one has something to show. Abandon closes and deletes the temporary file.
// Not thread-safe: the muxer holds its lock around it.
//
// Crash safety: Matroska clusters and MP4 fragments are closed at least
// every kFlushIntervalMs and the file is flushed after each, and the
// interleaving queue holds at most kInterleaveDeltaMs of packets, so a
// process killed mid-recording loses about the last quarter second the
// muxer was given (plus what its encoders held) and never more than a
// second. The interleaving bound stays above the encoders' delay, so that
// packets of streams that arrive that far apart are still put in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "chapter_list.h"
#include "muxer_track.h"
#include "muxer_type.h"
#include "output_file.h"

namespace broker::mux {

inline constexpr int64_t kFlushIntervalMs = 250;
inline constexpr int64_t kInterleaveDeltaMs = 250;

class ContainerFile {
 public:
  // quickTimeBrand: write type 2 with the QuickTime brand (PCM audio).
  ContainerFile(MuxerType type, std::string outputPath, bool quickTimeBrand);
  ContainerFile(const ContainerFile&) = delete;
  ContainerFile& operator=(const ContainerFile&) = delete;
  // Finishes the file when it is still open.
  ~ContainerFile();

  // False (logged, with the reason in OpenProblem) when the output path is
  // not a regular file, another recording holds it, or the temporary file
  // cannot be created.
  bool Open();
  const OutputProblem& OpenProblem() const noexcept { return openProblem_; }
  // Before WriteHeader; the stream index, or -1 (logged).
  int AddStream(const StreamSetup& setup);
  bool WriteHeader();
  // Renames the temporary file to the output path once media is out after
  // the header; false while it is not, or (logged) when the rename failed,
  // which leaves it under its temporary name.
  bool PublishWhenMediaOut();
  bool Published() const noexcept { return published_; }
  // The first failure of the file's writes (a negative libavformat code),
  // 0 while every write went through.
  int IoError() const noexcept;
  // How far the file has been written, in bytes.
  int64_t BytesWritten() const noexcept { return context_ && context_->pb ? avio_tell(context_->pb) : 0; }

  // After WriteHeader.
  AVRational TimeBase(int streamIndex) const noexcept;
  // Whether each time stamp must be above the previous one of its stream.
  bool StrictTimes() const noexcept;
  // Takes the packet's payload; the libavformat result.
  int WritePacket(AVPacket* packet) noexcept;
  // Matroska: the packets queued so far go into the current cluster, which
  // ends, so that the key frame written next begins a cluster of its own.
  void CloseClusterBeforeKeyFrame() noexcept;
  // Written with the trailer: Matroska chapters, the MP4 chapter list;
  // MPEG-TS has none. The last chapter ends with the media.
  void SetChapters(ChapterList chapters) { chapters_ = std::move(chapters); }

  // Trailer, then close and publish; a file without a header or without
  // any packet is abandoned instead, and so is one whose trailer failed
  // before any media was out.
  // False (logged) when the trailer failed or there was no header.
  bool Finish();
  void Abandon() noexcept;

 private:
  const char* FormatName() const noexcept;
  AVDictionary* HeaderOptions() const;
  void CloseContext() noexcept;
  bool MediaOut() const noexcept;
  bool Publish();

  MuxerType type_;
  std::string outputPath_;
  std::string temporaryPath_;
  bool quickTimeBrand_;
  AVFormatContext* context_ = nullptr;
  std::unique_ptr<OutputLock> lock_;
  OutputProblem openProblem_;
  bool headerWritten_ = false;
  int64_t headerBytes_ = 0;
  uint64_t packetsTaken_ = 0;
  int64_t mediaEnd_ = 0;  // 100-ns units
  ChapterList chapters_;
  bool published_ = false;
};

// A new stream's codec parameters, frame rate and colours from its set-up;
// false when out of memory.
bool DescribeStream(AVStream* stream, const StreamSetup& setup);

// libavformat's text for an error code.
std::string AvErrorText(int error);

}  // namespace broker::mux
