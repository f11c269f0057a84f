/*
 * Reads a whole recording through libavformat, without decoding it, and fills a MediaReport.
 * InspectMedia describes the streams known after probing, then walks through the packets, adding
 * each usable time and duration to its stream's entry. StreamOfPacket finds that entry and extends
 * the table when the demuxer has found more streams. Only when reading has ended does Summarise
 * derive the statistics and the duration from the collected lists.
 */
#include "media_inspection.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <filesystem>
#include <optional>

#include "encoder_settings.h"
#include "utf8_path.h"

namespace kelvo::inspect {

// The pointer leads into the report's own vector: it lasts only as long as the report and until
// streams grows. Null when no stream has the type.
const StreamReport* MediaReport::FirstOfType(const std::string& type) const {
  for (const StreamReport& stream : streams) {
    if (stream.type == type) return &stream;
  }
  return nullptr;
}

namespace {

StreamReport DescribeStream(const AVStream* stream) {
  StreamReport report;
  report.index = stream->index;
  const AVCodecParameters* parameters = stream->codecpar;
  const char* type = av_get_media_type_string(parameters->codec_type);
  report.type = type ? type : "unknown";
  report.codec = avcodec_get_name(parameters->codec_id);
  report.width = parameters->width;
  report.height = parameters->height;
  report.sampleRate = parameters->sample_rate;
  report.channels = parameters->ch_layout.nb_channels;
  if (parameters->extradata != nullptr && parameters->extradata_size > 0) {
    report.encoderSettings =
        EncoderSettingsIn({parameters->extradata, static_cast<size_t>(parameters->extradata_size)});
  }
  return report;
}

// The report's entry for a packet's stream. A transport stream may add
// streams while it is read, so the table grows with the file's; an index
// the file does not have is no stream at all.
StreamReport* StreamOfPacket(MediaReport& report, const AVFormatContext* format, int index) {
  if (index < 0 || static_cast<unsigned>(index) >= format->nb_streams) return nullptr;
  // Entries are added in the file's order, so position and stream index stay equal. Growing may
  // move the vector, which is why the caller asks for the entry again with each packet.
  while (report.streams.size() < format->nb_streams) {
    report.streams.push_back(DescribeStream(format->streams[report.streams.size()]));
  }
  return &report.streams[static_cast<size_t>(index)];
}

// Seconds of a time in a stream's units; nothing for a time base or a
// value that gives no finite time (a crafted file may have either).
std::optional<double> Seconds(int64_t value, AVRational base) {
  if (value == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0) return std::nullopt;
  // In a time base of 1/90000, a value of 180000 gives 2.0 seconds.
  const double seconds = static_cast<double>(value) * av_q2d(base);
  if (!std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

void Summarise(StreamReport& stream) {
  stream.stats = ComputeIntervalStats(stream.times);
  if (stream.times.empty()) return;
  double end = stream.stats.last;
  // The last packet in time need not be the last one read, so its duration is looked up by its
  // time. For 50 frames at 25 fps from 0, the end is 1.96 + 0.04 = 2.0.
  for (size_t i = 0; i < stream.times.size(); ++i) {
    if (stream.times[i] == stream.stats.last) end = stream.times[i] + stream.durations[i];
  }
  // A last packet without a duration lasts one median interval.
  if (end == stream.stats.last) end += stream.stats.medianInterval;
  stream.duration = end - stream.stats.first;
}

}  // namespace

MediaReport InspectMedia(const std::string& path) {
  MediaReport report;
  report.path = path;
  std::error_code missing;
  // The error_code overload does not throw for a missing file; the size stays 0 and the failed
  // open below supplies the message.
  const auto bytes = std::filesystem::file_size(Utf8Path(path), missing);
  if (!missing) report.fileBytes = static_cast<int64_t>(bytes);
  av_log_set_level(AV_LOG_FATAL);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    report.error = "cannot open " + path + " as a media file";
    return report;
  }
  avformat_find_stream_info(format, nullptr);
  report.container = format->iformat->name;
  // libavformat counts in microseconds here; its marker for an unknown duration is negative and so
  // is passed over too.
  if (format->duration > 0) report.containerDuration = format->duration / static_cast<double>(AV_TIME_BASE);
  for (unsigned i = 0; i < format->nb_streams; ++i) report.streams.push_back(DescribeStream(format->streams[i]));

  AVPacket* packet = av_packet_alloc();
  int result;
  while ((result = av_read_frame(format, packet)) >= 0) {
    if (StreamReport* stream = StreamOfPacket(report, format, packet->stream_index)) {
      const AVRational base = format->streams[packet->stream_index]->time_base;
      const std::optional<double> time = Seconds(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, base);
      if (time) {
        const std::optional<double> duration = Seconds(packet->duration, base);
        // Both lists grow together, since Summarise pairs them by index. A packet without a usable
        // time enters neither and is missing from the count.
        stream->times.push_back(*time);
        stream->durations.push_back(duration && *duration > 0 ? *duration : 0.0);
      }
      if (packet->flags & AV_PKT_FLAG_KEY) ++stream->keyframes;
      // Looks into the packet only while a single time is recorded and the codec headers gave no
      // settings, which spares the rest of the file the search.
      if (stream->times.size() == 1 && stream->encoderSettings.empty() && packet->data != nullptr) {
        stream->encoderSettings = EncoderSettingsIn({packet->data, static_cast<size_t>(packet->size)});
      }
    }
    if (packet->flags & AV_PKT_FLAG_CORRUPT) report.truncated = true;
    // Releases the packet's data, so it has to follow the search for settings above.
    av_packet_unref(packet);
  }
  // Any other result means that reading stopped on an error before the end of the file.
  if (result != AVERROR_EOF) report.truncated = true;
  av_packet_free(&packet);
  avformat_close_input(&format);
  for (StreamReport& stream : report.streams) Summarise(stream);
  return report;
}

}  // namespace kelvo::inspect
