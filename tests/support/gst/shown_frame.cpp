/*
 * Loads a recording into a playbin, pauses it, seeks if asked, and copies out the single frame
 * that the paused pipeline holds ready. The video goes through a converter to GRAY8 and ends in an
 * appsink, from which ShownFrame pulls the sample that CopyPicture turns into a GstFrame. Failures
 * are not thrown: they leave a text in the frame's error field, with the pipeline's own message
 * where the bus has one. GStreamer references are held by unique_ptr types, so the early returns
 * release them as well.
 */
#include "shown_frame.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>

// glib keeps what its library constructor allocates until the process
// ends, and GStreamer never gives it back; LeakSanitizer is told so here,
// where the test programs that load them get it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
// Neither is built for ThreadSanitizer, which cannot follow their own
// locking and reports races inside them (and inside the decoders they run).
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libgst\nrace:libav\nrace:liborc\n"
         "deadlock:libglib-2.0.so\ndeadlock:libgst\ndeadlock:libav\n";
}

namespace kelvo::test {

namespace {

constexpr GstClockTime kStateTimeout = 20 * GST_SECOND;

struct ObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;

struct SampleUnref {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;

struct MessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

// Stops the pipeline before it is released.
struct PipelineStop {
  // An element has to be in the NULL state before its last reference goes. ShownFrame declares
  // this after the element pointers, so it is destroyed before them and the stop comes first.
  GstElement* pipeline;
  ~PipelineStop() { gst_element_set_state(pipeline, GST_STATE_NULL); }
};

// Takes the first error waiting on the bus without blocking, and drops messages of other kinds
// queued before it. The text is empty when there is no error.
std::string BusError(GstElement* pipeline) {
  BusPtr bus(gst_element_get_bus(pipeline));
  MessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
  if (!message) return {};
  GError* error = nullptr;
  gst_message_parse_error(message.get(), &error, nullptr);
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// State changes run asynchronously, so this blocks until the change ends or the timeout passes.
// Only an outright failure gives false; after a timeout ShownFrame goes on, and its pull of the
// sample decides.
bool Settle(GstElement* pipeline) {
  return gst_element_get_state(pipeline, nullptr, nullptr, kStateTimeout) != GST_STATE_CHANGE_FAILURE;
}

void CopyPicture(GstSample* sample, GstFrame& frame) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
    frame.error = "no video caps";
    return;
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoFrame mapped;
  if (!buffer || !gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
    frame.error = "the buffer does not map";
    return;
  }
  // A buffer without a timestamp carries GST_CLOCK_TIME_NONE, all bits set, which becomes -1 here,
  // the same as the field's default.
  frame.pts = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
  frame.width = GST_VIDEO_FRAME_WIDTH(&mapped);
  frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
  frame.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
  const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
  // The mapped memory is valid only until the unmap below, so whole rows are copied first, padding
  // included.
  frame.pixels.assign(data, data + static_cast<size_t>(frame.stride) * static_cast<size_t>(frame.height));
  gst_video_frame_unmap(&mapped);
}

}  // namespace

std::vector<uint8_t> GstFrame::Luma() const {
  std::vector<uint8_t> luma;
  luma.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows start a stride apart but only width bytes are kept: at width 30 and stride 32, row 1 is
    // read from byte 32 to 61.
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(stride) * y;
    luma.insert(luma.end(), row, row + width);
  }
  return luma;
}

GstFrame ShownFrame(const std::filesystem::path& file, GstSeek seek, int64_t positionNs) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
  GstFrame frame;
  ElementPtr playbin(gst_element_factory_make("playbin", nullptr));
  GError* error = nullptr;
  GstElement* videoSink =
      gst_parse_bin_from_description("videoconvert ! video/x-raw,format=GRAY8 ! appsink name=shown", TRUE, &error);
  GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
  if (!playbin || !videoSink || !audioSink) {
    frame.error = error ? error->message : "no playbin";
    g_clear_error(&error);
    // A new element has a floating reference that nobody owns. Sinking it first makes it a normal
    // one, which the unref then gives back.
    if (videoSink) gst_object_unref(gst_object_ref_sink(videoSink));
    if (audioSink) gst_object_unref(gst_object_ref_sink(audioSink));
    return frame;
  }
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  // playbin takes both sinks.
  g_object_set(playbin.get(), "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
  g_free(uri);
  // The lookup returns a reference of its own, which this pointer releases.
  ElementPtr sink(gst_bin_get_by_name(GST_BIN(videoSink), "shown"));
  PipelineStop stop{playbin.get()};
  gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
  if (!Settle(playbin.get())) {
    frame.error = "no preroll: " + BusError(playbin.get());
    return frame;
  }
  if (seek != GstSeek::kNone) {
    // The flush throws away the frame already prerolled at the start, so that the pull below gets
    // the one at the new position. Settle has to run again because the pipeline prerolls anew.
    const auto flags = static_cast<GstSeekFlags>(
        GST_SEEK_FLAG_FLUSH |
        (seek == GstSeek::kKeyUnit ? GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE : GST_SEEK_FLAG_ACCURATE));
    if (!gst_element_seek_simple(playbin.get(), GST_FORMAT_TIME, flags, positionNs) || !Settle(playbin.get())) {
      frame.error = "the seek failed: " + BusError(playbin.get());
      return frame;
    }
  }
  SamplePtr sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), kStateTimeout));
  if (!sample) {
    frame.error = "no frame: " + BusError(playbin.get());
    return frame;
  }
  CopyPicture(sample.get(), frame);
  return frame;
}

}  // namespace kelvo::test
