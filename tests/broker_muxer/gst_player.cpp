#include "gst_player.h"

#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>

#include "probe.h"

// glib keeps what its library constructor allocates until the process
// ends, and GStreamer never gives it back; LeakSanitizer is told so here,
// where the test program is the one that loads them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }
// Neither is built for ThreadSanitizer, which cannot follow their own
// locking and reports races inside them (and inside the decoders they run).
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libgst\nrace:libav\nrace:liborc\n"
         "deadlock:libglib-2.0.so\ndeadlock:libgst\ndeadlock:libav\n";
}

namespace muxer_test {

namespace {

constexpr GstClockTime kWait = 20 * GST_SECOND;

struct ElementDeleter {
  void operator()(GstElement* element) const {
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
  }
};
using ElementPtr = std::unique_ptr<GstElement, ElementDeleter>;

struct ObjectDeleter {
  void operator()(gpointer object) const { gst_object_unref(object); }
};

struct SampleDeleter {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};

// Until the pipeline has prerolled; the error text otherwise.
std::string WaitForPreroll(GstElement* pipeline) {
  std::unique_ptr<GstBus, ObjectDeleter> bus(gst_element_get_bus(pipeline));
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus.get(), kWait, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
  if (!message) return "no preroll within the wait";
  std::string error;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    error = gerror ? gerror->message : "error";
    g_clear_error(&gerror);
  }
  gst_message_unref(message);
  return error;
}

}  // namespace

ShownPicture PictureAfterSeek(const std::filesystem::path& file, double seconds, bool accurate) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { gst_init(nullptr, nullptr); });
  ShownPicture shown;
  ElementPtr playbin(gst_element_factory_make("playbin", nullptr));
  GError* error = nullptr;
  GstElement* videoSink = gst_parse_bin_from_description(
      "videoconvert ! video/x-raw,format=GRAY8 ! fakesink name=shown enable-last-sample=true sync=false", TRUE, &error);
  if (!playbin || !videoSink) {
    shown.error = error ? error->message : "no playbin";
    g_clear_error(&error);
    return shown;
  }
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  g_object_set(playbin.get(), "uri", uri, "video-sink", videoSink, "audio-sink",
               gst_element_factory_make("fakesink", nullptr), nullptr);
  g_free(uri);
  gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
  if (shown.error = WaitForPreroll(playbin.get()); !shown.error.empty()) return shown;
  const auto flags =
      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | (accurate ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT));
  if (!gst_element_seek_simple(playbin.get(), GST_FORMAT_TIME, flags,
                               static_cast<gint64>(seconds * static_cast<double>(GST_SECOND)))) {
    shown.error = "the seek was refused";
    return shown;
  }
  if (shown.error = WaitForPreroll(playbin.get()); !shown.error.empty()) return shown;
  std::unique_ptr<GstElement, ObjectDeleter> sink(gst_bin_get_by_name(GST_BIN(videoSink), "shown"));
  GstSample* raw = nullptr;
  g_object_get(sink.get(), "last-sample", &raw, nullptr);
  std::unique_ptr<GstSample, SampleDeleter> sample(raw);
  GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
  GstStructure* format = sample ? gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0) : nullptr;
  if (!buffer || !format || !gst_structure_get_int(format, "width", &shown.width) ||
      !gst_structure_get_int(format, "height", &shown.height)) {
    shown.error = "no picture after the seek";
    return shown;
  }
  shown.time = static_cast<double>(GST_BUFFER_PTS(buffer)) / static_cast<double>(GST_SECOND);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    shown.error = "the picture cannot be mapped";
    return shown;
  }
  // GRAY8 rows are padded to four bytes.
  const size_t stride = (static_cast<size_t>(shown.width) + 3) & ~size_t{3};
  if (map.size >= stride * static_cast<size_t>(shown.height)) {
    for (int y = 0; y < shown.height; ++y) {
      const uint8_t* row = map.data + stride * static_cast<size_t>(y);
      shown.luma.insert(shown.luma.end(), row, row + shown.width);
    }
    shown.ok = true;
  } else {
    shown.error = "the picture is smaller than its size";
  }
  gst_buffer_unmap(buffer, &map);
  return shown;
}

double DiscoveredDuration(const std::filesystem::path& file) {
  const std::string report = RunCommand("gst-discoverer-1.0 " + ShellQuote(file.string()) + " 2>/dev/null");
  std::smatch match;
  static const std::regex kDuration(R"(Duration: (\d+):(\d+):(\d+\.\d+))");
  if (!std::regex_search(report, match, kDuration)) return -1.0;
  return std::stod(match[1]) * 3600 + std::stod(match[2]) * 60 + std::stod(match[3]);
}

}  // namespace muxer_test
