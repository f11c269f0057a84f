#include "media_inspection.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/stat.h>

namespace kelvo::inspect {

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
  return report;
}

void Summarise(StreamReport& stream) {
  stream.stats = ComputeIntervalStats(stream.times);
  if (stream.times.empty()) return;
  double end = stream.stats.last;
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
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) report.fileBytes = info.st_size;
  av_log_set_level(AV_LOG_FATAL);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    report.error = "cannot open " + path + " as a media file";
    return report;
  }
  avformat_find_stream_info(format, nullptr);
  report.container = format->iformat->name;
  if (format->duration > 0) report.containerDuration = format->duration / static_cast<double>(AV_TIME_BASE);
  for (unsigned i = 0; i < format->nb_streams; ++i) report.streams.push_back(DescribeStream(format->streams[i]));

  AVPacket* packet = av_packet_alloc();
  int result;
  while ((result = av_read_frame(format, packet)) >= 0) {
    StreamReport& stream = report.streams[static_cast<size_t>(packet->stream_index)];
    const AVRational base = format->streams[packet->stream_index]->time_base;
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time != AV_NOPTS_VALUE) {
      stream.times.push_back(static_cast<double>(time) * av_q2d(base));
      stream.durations.push_back(static_cast<double>(packet->duration) * av_q2d(base));
    }
    if (packet->flags & AV_PKT_FLAG_KEY) ++stream.keyframes;
    if (packet->flags & AV_PKT_FLAG_CORRUPT) report.truncated = true;
    av_packet_unref(packet);
  }
  if (result != AVERROR_EOF) report.truncated = true;
  av_packet_free(&packet);
  avformat_close_input(&format);
  for (StreamReport& stream : report.streams) Summarise(stream);
  return report;
}

}  // namespace kelvo::inspect
