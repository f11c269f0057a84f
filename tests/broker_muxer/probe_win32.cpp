// The fields of ffprobe's report, read in the process with libavformat:
// the Windows build runs under Wine, where the Linux ffprobe is out of reach.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "probe.h"

namespace muxer_test {

namespace {

// avformat_close_input wants the address of a pointer and nulls it; here that is the parameter's
// own copy, which suffices because unique_ptr calls the deleter once.
struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Converts ticks of timeBase to seconds with six decimals: 1500 ticks of 1/1000 give "1.500000".
// An unset time becomes "N/A", which Probe::Number turns into -1.
std::string Seconds(int64_t value, AVRational timeBase) {
  if (value == AV_NOPTS_VALUE) return "N/A";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value) * av_q2d(timeBase));
  return text;
}

std::string Integer(int64_t value) { return value == AV_NOPTS_VALUE ? "N/A" : std::to_string(value); }

// av_get_media_type_string returns null for a type it does not know, and a std::string cannot be
// built from null, hence the "unknown" fallback.
Fields StreamFields(const AVStream& stream) {
  const AVCodecParameters& codec = *stream.codecpar;
  Fields fields{{"index", std::to_string(stream.index)},
                {"codec_name", avcodec_get_name(codec.codec_id)},
                {"codec_type",
                 av_get_media_type_string(codec.codec_type) ? av_get_media_type_string(codec.codec_type) : "unknown"},
                {"start_time", Seconds(stream.start_time, stream.time_base)},
                {"duration", Seconds(stream.duration, stream.time_base)}};
  // Size and audio fields exist only for their own media type; Probe::Number gives -1 when they
  // are asked of another.
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
    fields["width"] = std::to_string(codec.width);
    fields["height"] = std::to_string(codec.height);
  }
  if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
    fields["sample_rate"] = std::to_string(codec.sample_rate);
    fields["channels"] = std::to_string(codec.ch_layout.nb_channels);
  }
  return fields;
}

Fields PacketFields(const AVPacket& packet, const AVStream& stream) {
  // Each flag has a fixed position, so a plain key frame reads "K__" and a packet with no flags
  // "___".
  std::string flags = "___";
  if (packet.flags & AV_PKT_FLAG_KEY) flags[0] = 'K';
  if (packet.flags & AV_PKT_FLAG_DISCARD) flags[1] = 'D';
  if (packet.flags & AV_PKT_FLAG_CORRUPT) flags[2] = 'C';
  return {{"stream_index", std::to_string(packet.stream_index)},
          {"pts", Integer(packet.pts)},
          {"pts_time", Seconds(packet.pts, stream.time_base)},
          {"dts", Integer(packet.dts)},
          {"dts_time", Seconds(packet.dts, stream.time_base)},
          {"duration", Integer(packet.duration)},
          {"duration_time", Seconds(packet.duration, stream.time_base)},
          {"size", std::to_string(packet.size)},
          {"flags", flags}};
}

}  // namespace

Probe RunFfprobe(const std::filesystem::path& file, const std::string& extra) {
  Probe probe;
  // Options cannot be honoured here, so they fail the test outright and ok stays false, rather
  // than returning a full reading the caller did not ask for.
  if (!extra.empty()) {
    ADD_FAILURE() << "ffprobe's options (" << extra << ") are not read in the Windows build";
    return probe;
  }
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* opened = nullptr;
  // On failure avformat_open_input frees the context and leaves opened null, so an early return
  // leaks nothing; ownership starts on the next line.
  if (avformat_open_input(&opened, Utf8Path(file).c_str(), nullptr, nullptr) < 0) return probe;
  const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
  // Fills in codec parameters and timings that the container header may lack, so it has to run
  // before StreamFields reads them.
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return probe;
  for (unsigned i = 0; i < input->nb_streams; ++i) probe.streams.push_back(StreamFields(*input->streams[i]));
  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  int result = 0;
  // One AVPacket is reused for the whole file; its data is unreferenced after each round, once
  // PacketFields has copied the values out as text.
  while ((result = av_read_frame(input.get(), packet.get())) >= 0) {
    probe.packets.push_back(PacketFields(*packet, *input->streams[packet->stream_index]));
    av_packet_unref(packet.get());
  }
  // The container's own duration and start time count in units of 1/AV_TIME_BASE, not in any
  // stream's time base.
  probe.format = {{"format_name", input->iformat->name},
                  {"nb_streams", std::to_string(input->nb_streams)},
                  {"duration", Seconds(input->duration, AVRational{1, AV_TIME_BASE})},
                  {"start_time", Seconds(input->start_time, AVRational{1, AV_TIME_BASE})}};
  // The loop ends on any negative result, but only the end of the file counts as a complete
  // reading; after a read error the packets so far are kept and ok stays false.
  probe.ok = result == AVERROR_EOF;
  return probe;
}

}  // namespace muxer_test
