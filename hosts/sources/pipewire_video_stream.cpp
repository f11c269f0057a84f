/*
 * Receives screen frames from a PipeWire node and keeps the newest for the engine to pull. Connect
 * opens the connection and waits for an agreed format, then for a limited time for a first frame;
 * meanwhile PipeWire's thread runs the callbacks, which report to OnFormat, OnFrame and OnFailure.
 * A frame passes through three buffers: it is written to back_, swapped into latest_ under the
 * frame lock, and swapped into out_ by Pull. The connection's mutex serves the waiting in Connect
 * and is taken only after the frame lock has been let go.
 */
#include "pipewire_video_stream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/raw.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>

#include "host_clock.h"
#include "pipewire_video_params.h"

namespace kelvo::host {

// The PipeWire objects of one stream, torn down in reverse order. The
// thread loop runs every callback; the stream's owner is reached through
// `owner`.
struct PipeWireVideoStream::Connection {
  // Not owning: the stream owns this connection. Set before Open, because callbacks can use it as
  // soon as the loop runs.
  PipeWireVideoStream* owner = nullptr;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook streamListener{};

  // Guards formatKnown, framed and failure, which PipeWire's thread sets and Open waits for.
  std::mutex mutex;
  std::condition_variable negotiated;
  bool formatKnown = false;
  bool framed = false;
  // The size of the frames now agreed; PipeWire's thread alone.
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  std::string failure;

  Connection() { pw_init(nullptr, nullptr); }
  ~Connection() {
    Close();
    pw_deinit();
  }
  // Joins PipeWire's thread first, so that no callback runs from here on.
  void Close() {
    // Must be called without the loop's lock: the thread may need that lock to finish, and this
    // call waits for it.
    if (loop) pw_thread_loop_stop(loop);
    if (stream) {
      // The hooks come off before their objects are destroyed, so the teardown itself cannot reach
      // OnStreamState and be reported as a loss.
      spa_hook_remove(&streamListener);
      pw_stream_destroy(stream);
    }
    if (core) {
      spa_hook_remove(&coreListener);
      pw_core_disconnect(core);
    }
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
    // Cleared so that a second Close does nothing: the stream's destructor calls it, and then
    // ~Connection does again.
    loop = nullptr;
    stream = nullptr;
    core = nullptr;
    context = nullptr;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(const PipeWireVideoTarget& target, std::string* error);
  static void OnStreamState(void* data, pw_stream_state, pw_stream_state state, const char* error);
  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param);
  static void OnProcess(void* data);
  static void OnCoreError(void* data, uint32_t id, int, int res, const char* message);
};

namespace {

// Only the preferred values of the offer; its ranges let the node settle on another size or rate.
constexpr uint32_t kDefaultWidth = 1920;
constexpr uint32_t kDefaultHeight = 1080;
constexpr uint32_t kDefaultRate = 30;

}  // namespace

// Only the two states that end the stream are acted on. Connecting, paused and streaming pass
// without effect, so a node that pauses does not count as lost.
void PipeWireVideoStream::Connection::OnStreamState(void* data, pw_stream_state, pw_stream_state state,
                                                    const char* error) {
  auto* connection = static_cast<Connection*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    connection->owner->OnFailure(std::string("the PipeWire stream failed: ") + (error ? error : "no reason given"));
  } else if (state == PW_STREAM_STATE_UNCONNECTED) {
    connection->owner->OnFailure("the PipeWire node went away");
  }
}

void PipeWireVideoStream::Connection::OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* connection = static_cast<Connection*>(data);
  // Other parameters arrive here too, and a null one means that the format was cleared; neither
  // settles the negotiation.
  if (id != SPA_PARAM_Format || !param) return;
  kelvo_pw_video_size size{};
  if (kelvo_pw_parse_video_format(param, &size) != 0 || size.width == 0 || size.height == 0 ||
      (size.format != SPA_VIDEO_FORMAT_BGRx && size.format != SPA_VIDEO_FORMAT_BGRA)) {
    connection->owner->OnFailure("the PipeWire node offers no 32-bit BGRx or BGRA frames");
    return;
  }
  uint8_t buffer[1024];
  // The buffers can be described only now, since their size follows from the format: 1920 x 1080
  // gives a stride of 7680 and 8294400 bytes.
  const spa_pod* buffers = kelvo_pw_video_buffers(buffer, sizeof buffer, size.width * 4, size.height);
  pw_stream_update_params(connection->stream, &buffers, 1);
  // These follow each new format, unlike the picture's own size, which OnFormat sets once.
  connection->frameWidth = size.width;
  connection->frameHeight = size.height;
  connection->owner->OnFormat(size.width, size.height);
}

void PipeWireVideoStream::Connection::OnProcess(void* data) {
  auto* connection = static_cast<Connection*>(data);
  pw_buffer* newest = nullptr;
  // Only the newest frame matters: older queued ones go straight back.
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(connection->stream)) {
    if (newest) pw_stream_queue_buffer(connection->stream, newest);
    newest = buffer;
  }
  if (!newest) return;
  const spa_buffer* buffer = newest->buffer;
  if (buffer->n_datas > 0 && buffer->datas[0].data && buffer->datas[0].chunk) {
    const spa_data& plane = buffer->datas[0];
    const spa_chunk& chunk = *plane.chunk;
    // A chunk marked corrupted, or an empty one, carries no picture (the screen did not change).
    if (chunk.size > 0 && !(chunk.flags & SPA_CHUNK_FLAG_CORRUPTED) && chunk.stride > 0) {
      const auto stride = static_cast<uint32_t>(chunk.stride);
      // Offset and size come from the producer, so both are held within the plane. With maxsize
      // and size 8294400 and an offset of 4096, 8290304 bytes remain, which at a stride of 7680 is
      // 1079 whole rows.
      const uint32_t offset = std::min(chunk.offset, plane.maxsize);
      const uint32_t bytes = std::min(chunk.size, plane.maxsize - offset);
      // Rows may be padded: only the agreed width is picture, and only whole rows are read.
      connection->owner->OnFrame(static_cast<const uint8_t*>(plane.data) + offset, stride,
                                 std::min(connection->frameWidth, stride / 4),
                                 std::min(connection->frameHeight, bytes / stride));
    }
  }
  // Goes back even when it carried no picture; a buffer that is kept would be missing from the
  // stream's small pool.
  pw_stream_queue_buffer(connection->stream, newest);
}

void PipeWireVideoStream::Connection::OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
  auto* connection = static_cast<Connection*>(data);
  // The id names the object the error concerns; only an error on the core itself counts as the end
  // of the connection.
  if (id == PW_ID_CORE) {
    connection->owner->OnFailure(std::string("the PipeWire connection failed: ") + (message ? message : "") + " (" +
                                 spa_strerror(res) + ")");
  }
}

// Takes over target.remoteFd whatever the outcome: the early exits close it by hand. A negative
// one means the default PipeWire server. On failure the members stay partly filled, and Close
// clears them when the connection is destroyed.
bool PipeWireVideoStream::Connection::Open(const PipeWireVideoTarget& target, std::string* error) {
  loop = pw_thread_loop_new("kelvo-pipewire", nullptr);
  if (!loop) {
    if (target.remoteFd >= 0) close(target.remoteFd);
    *error = "cannot make PipeWire's thread loop";
    return false;
  }
  context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
  if (!context) {
    if (target.remoteFd >= 0) close(target.remoteFd);
    *error = "cannot make a PipeWire context";
    return false;
  }
  if (pw_thread_loop_start(loop) != 0) {
    if (target.remoteFd >= 0) close(target.remoteFd);
    *error = "cannot start PipeWire's thread";
    return false;
  }
  // The thread is running now, so PipeWire's objects are touched only under the loop's lock until
  // the stream is connected.
  pw_thread_loop_lock(loop);
  // pw_context_connect_fd owns the descriptor from here on, also when it fails.
  core = target.remoteFd >= 0 ? pw_context_connect_fd(context, target.remoteFd, nullptr, 0)
                              : pw_context_connect(context, nullptr, 0);
  if (!core) {
    pw_thread_loop_unlock(loop);
    *error = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
    return false;
  }
  // Static because the library keeps a pointer to the table, not a copy; it has to outlive the
  // listener.
  static const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = OnCoreError;
    return e;
  }();
  pw_core_add_listener(core, &coreListener, &coreEvents, this);
  stream = pw_stream_new(core, "kelvo-record screen",
                         pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                           PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!stream) {
    pw_thread_loop_unlock(loop);
    *error = "cannot make a PipeWire stream";
    return false;
  }
  static const pw_stream_events streamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = OnStreamState;
    e.param_changed = OnParamChanged;
    e.process = OnProcess;
    return e;
  }();
  pw_stream_add_listener(stream, &streamListener, &streamEvents, this);
  uint8_t buffer[1024];
  const spa_pod* formats = kelvo_pw_video_formats(buffer, sizeof buffer, kDefaultWidth, kDefaultHeight, kDefaultRate);
  // Without reconnection the session manager ends the stream when its node goes,
  // so a closed screen share shows as a loss instead of a silent pause.
  const int connected =
      pw_stream_connect(stream, PW_DIRECTION_INPUT, target.nodeId,
                        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                     PW_STREAM_FLAG_DONT_RECONNECT),
                        &formats, 1);
  // Let go before the wait below: callbacks run with this lock held, so no format could arrive
  // while it is kept here.
  pw_thread_loop_unlock(loop);
  if (connected < 0) {
    *error = std::string("cannot connect the PipeWire stream: ") + spa_strerror(connected);
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex);
  // The condition is tested before sleeping, so a format or failure that came in since the unlock
  // is not missed.
  const bool settled = negotiated.wait_for(lock, std::chrono::duration<double>(target.negotiationSeconds),
                                           [&] { return formatKnown || !failure.empty(); });
  if (formatKnown) {
    // No frame in time is not an error, since a still screen may send none. A failure during this
    // wait does not fail Open either: the format was agreed, and Lost() tells the reason.
    negotiated.wait_for(lock, std::chrono::duration<double>(target.firstFrameSeconds),
                        [&] { return framed || !failure.empty(); });
    return true;
  }
  *error = !failure.empty() ? failure
                            : (settled ? "the PipeWire stream ended" : "the PipeWire node agreed on no format in time");
  return false;
}

Ref<PipeWireVideoStream> PipeWireVideoStream::Connect(const PipeWireVideoTarget& target,
                                                      std::shared_ptr<FrameStats> stats, std::string* error) {
  Ref<PipeWireVideoStream> stream = Ref<PipeWireVideoStream>::Adopt(new PipeWireVideoStream(std::move(stats)));
  stream->connection_->owner = stream.Get();
  // Returning empty drops the only reference, which destroys the stream and closes whatever part
  // of the connection was made.
  if (!stream->connection_->Open(target, error)) return {};
  return stream;
}

PipeWireVideoStream::PipeWireVideoStream(std::shared_ptr<FrameStats> stats)
    : ScreenStream(std::move(stats), SystemClock()), connection_(std::make_unique<Connection>()) {}

// PipeWire's thread is joined while the connection still exists: its
// callbacks reach it, and the frames it writes.
PipeWireVideoStream::~PipeWireVideoStream() { connection_->Close(); }

void PipeWireVideoStream::OnFormat(uint32_t width, uint32_t height) {
  {
    std::lock_guard<std::mutex> lock(FrameLock());
    // The picture keeps its first size: frames of a later size are cut or padded to it.
    if (width_ == 0) {
      width_ = static_cast<int>(width);
      height_ = static_cast<int>(height);
      frameBytes_ = static_cast<size_t>(width) * height * 4;
      // All three have the same size, with rows packed at width * 4 bytes, so swapping them is
      // enough to pass a frame on.
      back_.assign(frameBytes_, 0);
      latest_.assign(frameBytes_, 0);
      out_.assign(frameBytes_, 0);
    }
  }
  std::lock_guard<std::mutex> lock(connection_->mutex);
  connection_->formatKnown = true;
  connection_->negotiated.notify_all();
}

void PipeWireVideoStream::OnFrame(const uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t height) {
  // Zero until OnFormat has sized the buffers: a frame before that has nowhere to go.
  if (frameBytes_ == 0) return;
  // back_ belongs to this thread alone; the lock is taken only to swap it in.
  const size_t rowBytes = std::min<size_t>(width, static_cast<size_t>(width_)) * 4;
  const auto rows = std::min<uint32_t>(height, static_cast<uint32_t>(height_));
  // Source rows are stride bytes apart, picture rows width_ * 4. In a picture of 1920 x 1080, a
  // later frame of 2560 x 1440 loses its right and bottom parts, and one of 1280 x 720 is written
  // to the top left corner.
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(back_.data() + static_cast<size_t>(y) * width_ * 4, pixels + static_cast<size_t>(y) * stride, rowBytes);
  }
  int64_t before = 0;
  {
    std::lock_guard<std::mutex> lock(FrameLock());
    back_.swap(latest_);
    fresh_ = true;
    before = received_.fetch_add(1);
  }
  // fetch_add gives the count before this frame, so zero marks the first one, the only one Open
  // waits for.
  if (before == 0) {
    std::lock_guard<std::mutex> lock(connection_->mutex);
    connection_->framed = true;
    connection_->negotiated.notify_all();
  }
}

// The reason goes to two places: lost_ for callers of Lost(), and failure to wake Open. The first
// one stays in both, so a disconnect that follows an error does not hide the cause.
void PipeWireVideoStream::OnFailure(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(FrameLock());
    if (!lost_) lost_ = reason;
  }
  std::lock_guard<std::mutex> lock(connection_->mutex);
  if (connection_->failure.empty()) connection_->failure = reason;
  connection_->negotiated.notify_all();
}

std::optional<std::string> PipeWireVideoStream::Lost() const {
  std::lock_guard<std::mutex> lock(FrameLock());
  return lost_;
}

// Must run under FrameLock(), which it does not take itself, because OnFrame changes fresh_ and
// latest_ on PipeWire's thread. OnFrame does not touch out_, so the picture handed out stays whole
// until the next Pull while new frames arrive.
std::optional<ScreenStream::Picture> PipeWireVideoStream::Pull() {
  if (fresh_) {
    latest_.swap(out_);
    fresh_ = false;
  }
  // Without a new frame out_ still holds the last one (black before the first): handed out again.
  return Picture{.pixels = out_.data(), .width = width_, .height = height_};
}

}  // namespace kelvo::host
