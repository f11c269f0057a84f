/*
 * Writes a recording through libavformat to a temporary file and gives it its final name once
 * media has reached it. The order is Open, AddStream for each track, WriteHeader, the packets,
 * then Finish, which the destructor calls for a file still open. The context pointer doubles as
 * the open state, and most calls are refused or do nothing without it. Before the header is
 * written a file can only be abandoned; afterwards Finish writes the trailer, adds the chapters,
 * completes an MP4 and publishes what has not been published yet.
 */
#include "container_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "container_chapters.h"
#include "container_output.h"
#include "file_names.h"
#include "mp4_chapter_box.h"
#include "mp4_finisher.h"
#include "qv_log.h"

namespace broker::mux {

namespace {

// In bytes. It works beside the time limit: a cluster ends at whichever is reached first.
constexpr int64_t kClusterSizeLimit = 2 * 1024 * 1024;
// The usual MP4 video clock; audio tracks run at their sample rate.
constexpr int kMp4VideoTimescale = 90000;
// Decoder buffering margin between PCR and DTS, as broadcast streams use.
constexpr int kTsMaxDelayUs = 700000;
// 29.97 and other NTSC rates are n/1001.
constexpr int kMaxFrameRateBase = 1001000;

bool CopyExtradata(AVCodecParameters* parameters, const std::vector<uint8_t>& extradata) {
  if (extradata.empty()) return true;
  // libavcodec requires zeroed padding behind extradata, since its readers may run past the end.
  // The block comes from libav's allocator because the parameters free it; the size set below
  // leaves the padding out.
  parameters->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!parameters->extradata) return false;
  std::memcpy(parameters->extradata, extradata.data(), extradata.size());
  parameters->extradata_size = static_cast<int>(extradata.size());
  return true;
}

void SetAudioParameters(AVCodecParameters* parameters, const StreamSetup& setup) {
  parameters->sample_rate = setup.sampleRate;
  av_channel_layout_default(&parameters->ch_layout, setup.channels);
  // Raw samples have no codec header to describe them, so the sizes are worked out here. Stereo at
  // 48000 Hz has 4 bytes per sample frame and 48000 * 2 * 16 = 1536000 bits per second.
  if (setup.codecId == AV_CODEC_ID_PCM_S16LE) {
    parameters->format = AV_SAMPLE_FMT_S16;
    parameters->bits_per_coded_sample = 16;
    parameters->block_align = 2 * setup.channels;
    parameters->bit_rate = int64_t{setup.sampleRate} * setup.channels * 16;
  } else {
    // Samples per packet and channel, the frame length of AAC-LC.
    parameters->frame_size = 1024;
  }
}

// The frame rate gives Matroska its default duration and players their
// rate; the colour fields say how the pictures were made: screen (sRGB)
// colours through the BT.601 matrix in limited range.
void SetVideoDescription(AVStream* stream, const StreamSetup& setup) {
  // The limit bounds numerator and denominator, so 30000/1001 passed as a double comes back as
  // exactly that fraction. A rate of zero or less stays unset.
  if (setup.frameRate > 0.0) stream->avg_frame_rate = av_d2q(setup.frameRate, kMaxFrameRateBase);
  if (!setup.bt601Limited) return;
  AVCodecParameters* parameters = stream->codecpar;
  parameters->color_range = AVCOL_RANGE_MPEG;
  parameters->color_primaries = AVCOL_PRI_BT709;
  parameters->color_trc = AVCOL_TRC_IEC61966_2_1;
  parameters->color_space = AVCOL_SPC_SMPTE170M;
}

}  // namespace

// Works on any stream, with or without a file behind it. False means that there was no memory for
// the extradata.
bool DescribeStream(AVStream* stream, const StreamSetup& setup) {
  AVCodecParameters* parameters = stream->codecpar;
  parameters->codec_type = setup.mediaType;
  parameters->codec_id = setup.codecId;
  if (setup.mediaType == AVMEDIA_TYPE_VIDEO) {
    parameters->width = setup.width;
    parameters->height = setup.height;
    SetVideoDescription(stream, setup);
  } else {
    SetAudioParameters(parameters, setup);
  }
  return CopyExtradata(parameters, setup.extradata);
}

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The temporary name is built from the member, because the parameter has been moved from by then.
// This relies on outputPath_ being declared before temporaryPath_.
ContainerFile::ContainerFile(MuxerType type, std::string outputPath, bool quickTimeBrand)
    : type_(type),
      outputPath_(std::move(outputPath)),
      temporaryPath_(outputPath_ + ".part"),
      quickTimeBrand_(quickTimeBrand) {}

ContainerFile::~ContainerFile() {
  if (context_) Finish();
}

const char* ContainerFile::FormatName() const noexcept {
  switch (type_) {
    case MuxerType::kMatroska:
      return "matroska";
    case MuxerType::kFragmentedMp4:
      return quickTimeBrand_ ? "mov" : "mp4";
    case MuxerType::kMpegTs:
      return "mpegts";
  }
  return "matroska";
}

// Both names are checked and the lock is taken before the writer is set up. A later failure
// removes the temporary file while the lock is still held, then releases it, so that Open can be
// tried again. openProblem_ keeps the reason for the caller.
bool ContainerFile::Open() {
  if (context_) return false;
  for (const std::string* path : {&outputPath_, &temporaryPath_}) {
    openProblem_ = ForeignFileProblem(*path);
    if (openProblem_) break;
  }
  if (!openProblem_) lock_ = OutputLock::Take(temporaryPath_, outputPath_, &openProblem_);
  if (!lock_) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! refused: %s"), openProblem_.text.c_str());
    return false;
  }
  int result = avformat_alloc_output_context2(&context_, nullptr, FormatName(), temporaryPath_.c_str());
  if (result < 0 || !context_) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! no %s writer: %s"), FormatName(), AvErrorText(result).c_str());
    openProblem_ = {EINVAL, std::string("no ") + FormatName() + " writer: " + AvErrorText(result)};
    context_ = nullptr;
    RemoveFileNamed(temporaryPath_);
    lock_.reset();
    return false;
  }
  result = OpenContainerOutput(&context_->pb, temporaryPath_);
  if (result < 0) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! cannot create \"%s\": %s"), temporaryPath_.c_str(),
                AvErrorText(result).c_str());
    // AVUNERROR turns libav's negative code back into a plain errno value, the same kind of number
    // as EINVAL above.
    openProblem_ = {AVUNERROR(result), "cannot create \"" + temporaryPath_ + "\": " + AvErrorText(result)};
    CloseContext();
    RemoveFileNamed(temporaryPath_);
    lock_.reset();
    return false;
  }
  return true;
}

// Tracks can be added only between Open and WriteHeader. Returns the index that packets must carry
// as stream_index, or -1.
int ContainerFile::AddStream(const StreamSetup& setup) {
  if (!context_ || headerWritten_) return -1;
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream || !DescribeStream(stream, setup)) return -1;
  AVCodecParameters* parameters = stream->codecpar;
  // Every HEVC parameter set is in the sample entry's hvcC, never in the
  // samples: 'hvc1' says so, and some players take no other.
  if (type_ == MuxerType::kFragmentedMp4 && setup.codecId == AV_CODEC_ID_HEVC) {
    parameters->codec_tag = MKTAG('h', 'v', 'c', '1');
  }
  // Only a request: the writer may choose another time base in WriteHeader, so packets have to be
  // converted with TimeBase after that.
  stream->time_base = k100ns;
  // Zero means no id. Matroska gets it as a tag and MP4 inside the handler name; a transport
  // stream carries none.
  if (setup.streamId != 0) {
    const std::string id = std::to_string(setup.streamId);
    if (type_ == MuxerType::kMatroska) av_dict_set(&stream->metadata, "STREAM_ID", id.c_str(), 0);
    if (type_ == MuxerType::kFragmentedMp4)
      av_dict_set(&stream->metadata, "handler_name", ("STREAM_ID=" + id).c_str(), 0);
  }
  return stream->index;
}

// The caller frees the dictionary. It may be null, which libav takes as no options.
AVDictionary* ContainerFile::HeaderOptions() const {
  AVDictionary* options = nullptr;
  switch (type_) {
    case MuxerType::kMatroska:
      av_dict_set_int(&options, "cluster_time_limit", kFlushIntervalMs, 0);
      av_dict_set_int(&options, "cluster_size_limit", kClusterSizeLimit, 0);
      break;
    case MuxerType::kFragmentedMp4:
      // delay_moov: the moov waits for the first fragment, so that it can
      // hold each track's start offset.
      av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
      // Counted in microseconds, while the cluster time limit above is in milliseconds.
      av_dict_set_int(&options, "frag_duration", kFlushIntervalMs * 1000, 0);
      av_dict_set_int(&options, "video_track_timescale", kMp4VideoTimescale, 0);
      break;
    case MuxerType::kMpegTs:
      break;
  }
  return options;
}

bool ContainerFile::WriteHeader() {
  if (!context_ || headerWritten_) return false;
  // Hands the data on after every packet, so that a recording cut short holds nearly all that was
  // written.
  context_->flush_packets = 1;
  context_->max_interleave_delta = kInterleaveDeltaMs * 1000;
  if (type_ == MuxerType::kMpegTs) context_->max_delay = kTsMaxDelayUs;
  AVDictionary* options = HeaderOptions();
  const int result = avformat_write_header(context_, &options);
  // libav replaces the dictionary with the options it did not recognise, so it has to be freed on
  // success and on failure.
  av_dict_free(&options);
  if (result < 0) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! writing the %s header of \"%s\" failed: %s"), FormatName(),
                temporaryPath_.c_str(), AvErrorText(result).c_str());
    return false;
  }
  headerWritten_ = true;
  avio_flush(context_->pb);
  // The mark that MediaOut measures against. With delay_moov the MP4 index comes out only with the
  // first fragment, so going past this point means media there too.
  headerBytes_ = avio_tell(context_->pb);
  return true;
}

bool ContainerFile::MediaOut() const noexcept {
  return context_ && context_->pb && headerWritten_ && avio_tell(context_->pb) > headerBytes_;
}

// Meant to be called again and again. Until media is out, whatever the output path holds stays
// untouched; after a rename it returns true at once.
bool ContainerFile::PublishWhenMediaOut() {
  if (published_) return true;
  if (!MediaOut() || IoError() < 0) return false;
  // Flushed first, so that the file appears under its final name with the media already in it.
  avio_flush(context_->pb);
  return Publish();
}

int ContainerFile::IoError() const noexcept { return context_ && context_->pb ? context_->pb->error : 0; }

// On failure the recording keeps its temporary name and published_ stays false, so a later call
// can try again.
bool ContainerFile::Publish() {
  // Checked again: something may have been put at the path since Open.
  if (const OutputProblem problem = ForeignFileProblem(outputPath_)) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! \"%s\" is kept under its temporary name: %s"), temporaryPath_.c_str(),
                problem.text.c_str());
    return false;
  }
  if (!RenameFileNamed(temporaryPath_, outputPath_)) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! cannot rename \"%s\" to \"%s\": %s"), temporaryPath_.c_str(),
                outputPath_.c_str(), std::strerror(errno));
    return false;
  }
  published_ = true;
  return true;
}

// Before WriteHeader this is the requested base, afterwards the one the writer settled on. An
// unknown index gives the 100-ns base.
AVRational ContainerFile::TimeBase(int streamIndex) const noexcept {
  if (!context_ || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context_->nb_streams) return k100ns;
  return context_->streams[streamIndex]->time_base;
}

// True when the format demands rising timestamps within a track, false when equal ones are
// allowed. Without a context the stricter rule is reported.
bool ContainerFile::StrictTimes() const noexcept {
  return !context_ || !(context_->oformat->flags & AVFMT_TS_NONSTRICT);
}

int ContainerFile::WritePacket(AVPacket* packet) noexcept {
  if (!context_ || !headerWritten_) return AVERROR(EINVAL);
  // Done before the write, because libav takes over the packet's contents and leaves it blank. At
  // 90 kHz, a pts of 90000 with a duration of 3000 ends at 10333333 units of 100 ns. The maximum
  // is needed as tracks and reordered frames do not arrive in order of their ends.
  if (packet->pts != AV_NOPTS_VALUE) {
    mediaEnd_ =
        std::max(mediaEnd_, av_rescale_q(packet->pts + packet->duration, TimeBase(packet->stream_index), k100ns));
  }
  const int result = av_interleaved_write_frame(context_, packet);
  // Counts what libav accepted; a packet may still wait in the interleaving queue.
  if (result >= 0) ++packetsTaken_;
  return result;
}

void ContainerFile::CloseClusterBeforeKeyFrame() noexcept {
  if (!context_ || !headerWritten_ || type_ != MuxerType::kMatroska) return;
  // The order matters. The first call empties the interleaving queue into the current cluster, and
  // the second makes the Matroska writer close that cluster. The key frame written next then opens
  // a new one.
  av_interleaved_write_frame(context_, nullptr);
  av_write_frame(context_, nullptr);
}

bool ContainerFile::Finish() {
  if (!context_) return false;
  if (!headerWritten_) {
    Abandon();
    return false;
  }
  bool finished = true;
  // Asked before the trailer, which moves the write position and would make a header-only file
  // look as if it held media.
  const bool mediaOut = MediaOut();
  if (type_ == MuxerType::kMatroska && !AttachChapters(context_, chapters_.Chapters(mediaEnd_))) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! out of memory: chapters are missing from \"%s\""),
                temporaryPath_.c_str());
  }
  int result = av_write_trailer(context_);
  // Buffered writes can fail after the trailer call has reported success, so the output's own
  // error is checked after a flush.
  if (result >= 0 && context_->pb) {
    avio_flush(context_->pb);
    if (context_->pb->error < 0) result = context_->pb->error;
  }
  if (result < 0) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! writing the trailer of \"%s\" failed: %s"),
                (published_ ? outputPath_ : temporaryPath_).c_str(), AvErrorText(result).c_str());
    finished = false;
  }
  // A published file is never dropped here. An unpublished one is dropped when no packet was
  // taken, or when the trailer failed and nothing had passed the header. An empty recording whose
  // trailer succeeded still returns true.
  if (!published_ && (packetsTaken_ == 0 || (!finished && !mediaOut))) {
    // Only a header: nothing that a player could show, so whatever the
    // output path holds stays.
    QvLog_Write(KELVO_TEXT("[CMuxer] no media reached \"%s\"; the file is not kept"), temporaryPath_.c_str());
    Abandon();
    return finished;
  }
  // The file must be closed before its MP4 structure is reworked and before it is renamed.
  CloseContext();
  // Players seek and read the length from an ordinary index; the fragments
  // only had to keep a cut recording readable.
  const std::vector<Chapter> chapters = chapters_.Chapters(mediaEnd_);
  if (type_ == MuxerType::kFragmentedMp4 && chapters.size() > mp4::kMaxListedChapters) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! an MP4 lists %d chapters; the later %d markers are not chapters"),
                static_cast<int>(mp4::kMaxListedChapters), static_cast<int>(chapters.size() - mp4::kMaxListedChapters));
  }
  // A failure here is only a warning and does not change the result, because the fragmented file
  // still plays.
  if (std::string problem; finished && type_ == MuxerType::kFragmentedMp4 &&
                           !mp4::FinishFragmentedMp4(published_ ? outputPath_ : temporaryPath_, problem,
                                                     mp4::FinishStep::kUncover, chapters)) {
    QvLog_Write(KELVO_TEXT("[CMuxer] Warning!!! \"%s\" stays fragmented, without a complete index: %s"),
                (published_ ? outputPath_ : temporaryPath_).c_str(), problem.c_str());
  }
  if (!published_) Publish();
  // Held until now, so that the lock covers the rework and the rename as well.
  lock_.reset();
  return finished;
}

// The context is closed first, as an open file cannot be removed on every platform. If the file
// already has its final name, it is removed there too.
void ContainerFile::Abandon() noexcept {
  CloseContext();
  RemoveFileNamed(temporaryPath_);
  if (published_) RemoveFileNamed(outputPath_);
  published_ = false;
  lock_.reset();
}

void ContainerFile::CloseContext() noexcept {
  if (!context_) return;
  // Freeing the context releases streams and chapters but does not close the output, so that comes
  // first, while pb can still be reached.
  CloseContainerOutput(&context_->pb);
  avformat_free_context(context_);
  context_ = nullptr;
}

}  // namespace broker::mux
