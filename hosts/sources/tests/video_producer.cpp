/*
 * Runs a BGRx video source in PipeWire on a thread loop of its own. The constructor builds loop,
 * context, core and stream in that order, then blocks until the state callback reports the node
 * up, and only then reads its id. After that OnProcess fills a buffer whenever the graph asks for
 * one, taking the colour and the hold from the owner's atomics, which other threads may set. A
 * step that fails leaves a text in error_ and returns early.
 */
#include "video_producer.h"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "pipewire_video_params.h"

namespace kelvo::host::test {

struct VideoProducer::Node {
  VideoProducer* owner = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  std::mutex mutex;
  std::condition_variable ready;
  bool paused = false;

  Node() { pw_init(nullptr, nullptr); }
  ~Node() {
    // Stopping the loop's thread first means no callback can run while the stream goes away. The
    // rest follows in reverse order of creation, and the null checks cover a constructor that
    // returned early.
    if (loop) pw_thread_loop_stop(loop);
    if (stream) {
      spa_hook_remove(&listener);
      pw_stream_destroy(stream);
    }
    if (core) pw_core_disconnect(core);
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
    pw_deinit();
  }

  static void OnState(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* node = static_cast<Node*>(data);
    if (state != PW_STREAM_STATE_PAUSED && state != PW_STREAM_STATE_STREAMING) return;
    std::lock_guard<std::mutex> lock(node->mutex);
    node->paused = true;
    node->ready.notify_all();
  }

  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* node = static_cast<Node*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    uint8_t buffer[1024];
    const spa_pod* buffers = kelvo_pw_video_buffers(buffer, sizeof buffer, node->width * 4, node->height);
    pw_stream_update_params(node->stream, &buffers, 1);
  }

  static void OnProcess(void* data) {
    auto* node = static_cast<Node*>(data);
    // Leaving before a buffer is dequeued means there is none to give back.
    if (node->owner->held_.load()) return;
    pw_buffer* buffer = pw_stream_dequeue_buffer(node->stream);
    if (!buffer) return;
    spa_data& plane = buffer->buffer->datas[0];
    const uint32_t bytes = node->width * 4 * node->height;
    if (plane.data && plane.maxsize >= bytes) {
      // sent_ goes up only after the pixels are written, so this frame's number is one more. The
      // tag replaces the top byte of the colour: pure red in frame 3 is 0x03ff0000, in
      // little-endian memory 00 00 ff 03. Frame 256 has tag 0.
      const uint32_t tag = FrameTag(node->owner->sent_.load() + 1);
      const uint32_t colour = (node->owner->colour_.load() & 0x00ffffffu) | (tag << 24);
      auto* pixels = static_cast<uint32_t*>(plane.data);
      for (uint32_t i = 0; i < bytes / 4; ++i) pixels[i] = colour;
      plane.chunk->offset = 0;
      plane.chunk->stride = static_cast<int32_t>(node->width * 4);
      plane.chunk->size = bytes;
      node->owner->sent_.fetch_add(1);
    }
    // Queued even when it was not filled, since a buffer kept back would be lost to the stream.
    pw_stream_queue_buffer(node->stream, buffer);
  }
};

VideoProducer::VideoProducer(uint32_t width, uint32_t height) : node_(std::make_unique<Node>()) {
  Node& node = *node_;
  node.owner = this;
  node.width = width;
  node.height = height;
  node.loop = pw_thread_loop_new("test-producer", nullptr);
  node.context = pw_context_new(pw_thread_loop_get_loop(node.loop), nullptr, 0);
  if (!node.context || pw_thread_loop_start(node.loop) != 0) {
    error_ = "no PipeWire loop";
    return;
  }
  pw_thread_loop_lock(node.loop);
  node.core = pw_context_connect(node.context, nullptr, 0);
  if (!node.core) {
    pw_thread_loop_unlock(node.loop);
    error_ = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
    return;
  }
  node.stream =
      pw_stream_new(node.core, "test producer", pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = Node::OnState;
    e.param_changed = Node::OnParamChanged;
    e.process = Node::OnProcess;
    return e;
  }();
  pw_stream_add_listener(node.stream, &node.listener, &events, &node);
  uint8_t buffer[1024];
  const spa_pod* format = kelvo_pw_video_format(buffer, sizeof buffer, width, height, 30);
  pw_stream_connect(node.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS, &format, 1);
  // OnState runs with this lock held, so waiting below without releasing it would block the very
  // callback that ends the wait.
  pw_thread_loop_unlock(node.loop);
  std::unique_lock<std::mutex> lock(node.mutex);
  if (!node.ready.wait_for(lock, std::chrono::seconds(10), [&] { return node.paused; })) {
    error_ = "the producer's node did not come up";
    return;
  }
  // OnState takes this mutex while the loop's lock is held. Taking the loop's lock with the mutex
  // still held would reverse that order and could deadlock.
  lock.unlock();
  pw_thread_loop_lock(node.loop);
  nodeId_ = pw_stream_get_node_id(node.stream);
  pw_thread_loop_unlock(node.loop);
}

// The node's callbacks run with the loop's lock held: taking it waits for
// a frame being made to be out.
void VideoProducer::Hold(bool held) {
  if (!node_->loop) {
    held_.store(held);
    return;
  }
  pw_thread_loop_lock(node_->loop);
  held_.store(held);
  pw_thread_loop_unlock(node_->loop);
}

// The node goes first: its thread reads the colour and counters.
VideoProducer::~VideoProducer() { node_.reset(); }

}  // namespace kelvo::host::test
