/*
 * Sends copies of packets to a streaming server or an HLS playlist from a writer thread of its
 * own. Offer puts copies into a bounded queue; Run opens the output, takes packets from the queue
 * one at a time, writes the trailer and closes the context. The mutex guards the queue, the report
 * and the start and end flags, and is not held during libavformat's sending calls. The atomic
 * abort_ is what stops a call that is already blocked. Finish ends the queue, waits a limited time
 * for Run and then joins the thread.
 */
#include "live_output.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "container_file.h"
#include "qv_log.h"

namespace broker::mux {

namespace {

// What each output may reach: its own protocol and what it is built on.
const char* ProtocolsOf(LiveProtocol protocol) noexcept {
  switch (protocol) {
    case LiveProtocol::kRtmp:
      return "rtmp,tcp";
    case LiveProtocol::kSrt:
      return "srt";
    case LiveProtocol::kHls:
      return "file";
  }
  return "file";
}

AVDictionary* ConnectOptions(LiveProtocol protocol) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", ProtocolsOf(protocol), 0);
  // rw_timeout counts microseconds, so 5000 ms becomes 5000000; SRT's connect_timeout below takes
  // milliseconds.
  av_dict_set_int(&options, "rw_timeout", int64_t{kLiveNetworkTimeoutMs} * 1000, 0);
  if (protocol == LiveProtocol::kSrt) {
    av_dict_set_int(&options, "connect_timeout", kLiveNetworkTimeoutMs, 0);
    // SRT: the receiver is told the stream is MPEG-TS in 1316-byte payloads.
    av_dict_set_int(&options, "payload_size", 1316, 0);
    // What is still in the send buffer at the end goes out before the close.
    av_dict_set_int(&options, "linger", 1, 0);
  }
  return options;
}

// HLS: one-second fragmented-MP4 segments (cut at key frames), every
// segment kept in a playlist that is rewritten after each and closed at
// the end; a segment is renamed into place only when complete.
AVDictionary* HeaderOptions(LiveProtocol protocol, const std::string& target) {
  AVDictionary* options = nullptr;
  switch (protocol) {
    case LiveProtocol::kHls:
      // "NAME-init.mp4" beside "NAME.m3u8" and its segments "NAME0.m4s"...
      av_dict_set(&options, "hls_fmp4_init_filename",
                  (std::filesystem::path(target).stem().string() + "-init.mp4").c_str(), 0);
      av_dict_set(&options, "hls_segment_type", "fmp4", 0);
      av_dict_set_int(&options, "hls_time", 1, 0);
      // A list size of 0 keeps every segment in the playlist instead of a sliding window.
      av_dict_set_int(&options, "hls_list_size", 0, 0);
      av_dict_set(&options, "hls_playlist_type", "event", 0);
      av_dict_set(&options, "hls_flags", "temp_file+independent_segments", 0);
      break;
    case LiveProtocol::kSrt:
      // In microseconds: 0.7 s.
      av_dict_set_int(&options, "max_delay", 700000, 0);
      break;
    case LiveProtocol::kRtmp:
      break;
  }
  return options;
}

}  // namespace

// shown_ is made from target_ after the move, which works because target_ is declared, and so
// initialized, first.
LiveOutput::LiveOutput(std::string target, LiveProtocol protocol)
    : target_(std::move(target)), shown_(MaskedTarget(target_)), protocol_(protocol) {}

// Finish joins the writer; destroying a std::thread that is still joinable would terminate the
// process.
LiveOutput::~LiveOutput() { Finish(); }

void LiveOutput::Start(std::vector<LiveStream> streams) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  started_ = true;
  // The thread owns its stream list, so nothing of the caller's has to outlive Start.
  writer_ = std::thread([this, streams = std::move(streams)] { Run(streams); });
}

void LiveOutput::Offer(const AVPacket& packet) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (report_.state == LiveState::kFailed || ending_) {
    ++report_.dropped;
    return;
  }
  // Tested before the packet is added: with 1200 packets waiting the next one fails the output,
  // while one that brings the bytes to exactly kLiveQueueBytes still fits. Subtler than a full
  // queue, a single packet above the byte limit fails it even when the queue is empty.
  if (queue_.size() >= kLiveQueuePackets || queuedBytes_ + static_cast<size_t>(packet.size) > kLiveQueueBytes) {
    ++report_.dropped;
    report_.state = LiveState::kFailed;
    report_.code = ENOBUFS;
    report_.problem = "the live output to " + shown_ + " cannot keep up: " + std::to_string(queue_.size()) +
                      " packets wait to be sent; it is given up";
    QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! %s"), report_.problem.c_str());
    queue_.clear();
    queuedBytes_ = 0;
    // Clearing the queue does not reach a writer blocked in a network call; this flag does,
    // through Interrupted. The notify is for a writer that is waiting for packets.
    abort_ = true;
    wake_.notify_all();
    return;
  }
  // A copy of its own, not a second reference: the file's muxer and this
  // writer never share a payload across threads.
  PacketPtr copy = AllocatePacket(packet.size);
  // Without memory for the copy just this packet is lost; the output stays alive.
  if (!copy || av_packet_copy_props(copy.get(), &packet) < 0) {
    ++report_.dropped;
    return;
  }
  if (packet.size > 0) std::memcpy(copy->data, packet.data, static_cast<size_t>(packet.size));
  copy->stream_index = packet.stream_index;
  queuedBytes_ += static_cast<size_t>(copy->size);
  queue_.push_back(std::move(copy));
  wake_.notify_one();
}

// ending_ makes Offer refuse packets, so the queue can only shrink from here. wait_for releases
// the mutex while it waits, which the writer needs to take packets and to set runDone_. On a
// second call runDone_ is already set and the thread already joined, so it returns at once.
void LiveOutput::Finish() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  ending_ = true;
  wake_.notify_all();
  if (started_ && !done_.wait_for(lock, std::chrono::milliseconds(kLiveDrainMs), [&] { return runDone_; })) {
    abort_ = true;
    // An earlier failure keeps its own reason; the timeout is reported only when nothing else was.
    if (report_.state != LiveState::kFailed) {
      report_.state = LiveState::kFailed;
      report_.code = ETIMEDOUT;
      report_.problem = "the live output to " + shown_ + " did not finish within " +
                        std::to_string(kLiveDrainMs / 1000) + " s; it is cut off";
      QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! %s"), report_.problem.c_str());
    }
  }
  // Run locks the mutex once more before it returns, so joining with it held would deadlock.
  lock.unlock();
  if (writer_.joinable()) writer_.join();
}

LiveReport LiveOutput::Read() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return report_;
}

// libavformat polls this during blocking operations and gives up when it returns 1. It reads only
// the atomic flag and takes no lock.
int LiveOutput::Interrupted(void* self) noexcept { return static_cast<LiveOutput*>(self)->abort_.load() ? 1 : 0; }

void LiveOutput::Fail(const std::string& problem, int code) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first failure wins. When Offer or Finish has given up the output, the interrupted call
  // returns an error of its own, which must not replace the real reason.
  if (report_.state == LiveState::kFailed) return;
  report_.state = LiveState::kFailed;
  report_.problem = problem;
  report_.code = code;
  queue_.clear();
  queuedBytes_ = 0;
  QvLog_Write(KELVO_TEXT("[CMuxer] Error!!! %s"), problem.c_str());
}

// Runs on the writer thread, so a slow connection delays neither Offer nor Start. On failure it
// leaves the context as it is; Run calls CloseContext on every path.
bool LiveOutput::Open(const std::vector<LiveStream>& streams) {
  const char* format = LiveFormatName(protocol_);
  int result = avformat_alloc_output_context2(&context_, nullptr, format, target_.c_str());
  if (result < 0 || !context_) {
    context_ = nullptr;
    Fail("the live output to " + shown_ + " has no " + format + " writer here: " + AvErrorText(result), EINVAL);
    return false;
  }
  // Set before anything connects, so that Finish can also cut off a connection attempt.
  context_->interrupt_callback = {&LiveOutput::Interrupted, this};
  context_->protocol_whitelist = av_strdup(ProtocolsOf(protocol_));
  context_->flush_packets = 1;
  context_->max_interleave_delta = kInterleaveDeltaMs * 1000;
  for (const LiveStream& live : streams) {
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (!stream || !DescribeStream(stream, live.setup)) {
      Fail("the live output to " + shown_ + ": out of memory", ENOMEM);
      return false;
    }
    // Only a wish: avformat_write_header may choose another time base, as MPEG-TS does with
    // 1/90000. The source time bases are therefore kept apart for Send to convert from.
    stream->time_base = live.sourceTimeBase;
    sourceTimeBases_.push_back(live.sourceTimeBase);
  }
  // Formats with AVFMT_NOFILE, such as hls, open their files themselves and have no pb to open
  // here.
  if (!(context_->oformat->flags & AVFMT_NOFILE)) {
    AVDictionary* options = ConnectOptions(protocol_);
    result = avio_open2(&context_->pb, target_.c_str(), AVIO_FLAG_WRITE, &context_->interrupt_callback, &options);
    // avio_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (result < 0) {
      Fail("cannot connect to " + shown_ + ": " + AvErrorText(result), AVUNERROR(result));
      return false;
    }
  }
  AVDictionary* options = HeaderOptions(protocol_, target_);
  result = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (result < 0) {
    Fail("the live output to " + shown_ + " could not begin: " + AvErrorText(result), AVUNERROR(result));
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Offer or Finish may have failed the output while it was connecting; that state must stand.
  if (report_.state == LiveState::kConnecting) report_.state = LiveState::kSending;
  QvLog_Write(KELVO_TEXT("[CMuxer] live output to %s: %s with %d streams"), shown_.c_str(), format,
              static_cast<int>(streams.size()));
  return true;
}

bool LiveOutput::Send(AVPacket* packet) {
  const auto index = static_cast<size_t>(packet->stream_index);
  // A packet of an unknown stream is skipped without failing the output, and is not counted as
  // sent.
  if (index >= sourceTimeBases_.size()) return true;
  // From 1/1000 to 1/90000, for example, a timestamp of 40 becomes 3600.
  av_packet_rescale_ts(packet, sourceTimeBases_[index], context_->streams[index]->time_base);
  // Takes over the packet's reference and may hold the packet back for interleaving, so an error
  // here can belong to an earlier packet.
  const int result = av_interleaved_write_frame(context_, packet);
  // A write error can stay in the I/O context without showing in the result, so both are looked
  // at.
  const int ioError = context_->pb ? context_->pb->error : 0;
  if (result < 0 || ioError < 0) {
    const int error = result < 0 ? result : ioError;
    Fail("sending to " + shown_ + " failed: " + AvErrorText(error), AVUNERROR(error));
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++report_.sent;
  return true;
}

void LiveOutput::Run(const std::vector<LiveStream>& streams) noexcept {
  bool sound = Open(streams);
  while (sound) {
    PacketPtr packet;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || ending_ || abort_; });
      // An abort goes before queued packets, whereas ending_ alone lets the queue run empty first.
      // The lock's scope closes before Send, so Offer never waits for the network.
      if (abort_ || report_.state == LiveState::kFailed) break;
      if (queue_.empty()) break;  // ending, everything sent
      packet = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= static_cast<size_t>(packet->size);
    }
    sound = Send(packet.get());
  }
  // sound is still true after a break from the loop, so abort_ has to be tested too. After a
  // failed Open no trailer may be written, as there was no header.
  if (sound && !abort_) {
    const int result = av_write_trailer(context_);
    if (result < 0 || (context_->pb && context_->pb->error < 0)) {
      const int error = result < 0 ? result : context_->pb->error;
      Fail("ending the live output to " + shown_ + " failed: " + AvErrorText(error), AVUNERROR(error));
    }
  }
  // Closed before runDone_ is set, so the time limit in Finish covers the closing as well.
  CloseContext();
  std::lock_guard<std::mutex> lock(mutex_);
  if (report_.state != LiveState::kFailed) report_.state = LiveState::kFinished;
  runDone_ = true;
  done_.notify_all();
}

void LiveOutput::CloseContext() noexcept {
  if (!context_) return;
  // The I/O context is not freed with the format context, so it has to go first.
  if (!(context_->oformat->flags & AVFMT_NOFILE)) avio_closep(&context_->pb);
  avformat_free_context(context_);
  context_ = nullptr;
}

}  // namespace broker::mux
