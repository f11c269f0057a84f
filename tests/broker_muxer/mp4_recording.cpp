/*
 * Builds a ten-second MP4 through the muxer under test and reads it back in two ways, as packets
 * through ffprobe and as raw boxes. The encoded video and audio are made on first use and shared
 * by later recordings, so repeated recordings differ only in their path. Recording adds both
 * streams, begins writing, interleaves the packets by time and closes. For the box view, the file
 * is loaded whole, its top level is parsed, and deeper boxes are then reached level by level from
 * a box the caller already holds.
 */
#include "mp4_recording.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kKeyFrameInterval = 90;

using broker::mux::mp4::BoxView;
using broker::mux::mp4::MakeBoxType;

// The name needs at least four characters; the first four make the type and the rest are ignored.
uint32_t TypeOf(const std::string& name) {
  const char text[5] = {name[0], name[1], name[2], name[3], 0};
  return MakeBoxType(text);
}

}  // namespace

// The function-local static encodes on the first call and hands out the same stream afterwards, so
// the reference stays valid until the program ends.
const H264Stream& RecordingVideo() {
  static const H264Stream stream = EncodeH264(320, 240, kRecordingFrames, kKeyFrameInterval, false);
  return stream;
}

const AacStream& RecordingAudio() {
  static const AacStream stream = EncodeAac(kSampleRate, 2, kRecordingAacPackets);
  return stream;
}

bool RecordMp4(const std::filesystem::path& path) {
  const H264Stream& video = RecordingVideo();
  const AacStream& aac = RecordingAudio();
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, video.width, video.height, 30.0);
  const kelvo::SettingsHead audioHead = AudioHead(kAac, kSampleRate, aac.channels);
  ComPtr<IMuxer> muxer = CreateMuxer(2, path.string(), {videoHead, audioHead});
  if (!muxer) return false;
  const OwnedCodecHeader videoHeader = OwnedCodecHeader::Pair(video.sps, video.pps);
  const OwnedCodecHeader audioHeader = OwnedCodecHeader::Single(aac.config);
  ComPtr<IMuxerStream> streams[2] = {AddStream(muxer.Get(), videoHead, videoHeader.get()),
                                     AddStream(muxer.Get(), audioHead, audioHeader.get())};
  if (muxer->BeginWrite() != S_OK) return false;
  // Start time of packet n: video counts frames at 30 a second, audio counts samples. With 1024
  // samples a packet, audio packet 3 starts at 3072 / 48000 = 64 ms.
  const auto timeOf = [&](int stream, size_t n) {
    return stream == 0 ? TimeOf(static_cast<int64_t>(n), 30)
                       : TimeOf(static_cast<int64_t>(n) * aac.frameSamples, kSampleRate);
  };
  size_t next[2] = {0, 0};
  while (next[0] < video.packets.size() || next[1] < aac.packets.size()) {
    // Video goes next when audio has run out or when its packet is not later, so a tie goes to
    // video. With 1024-sample audio packets the order starts video 0, audio 0, audio 1 (21.3 ms),
    // video 1 (33.3 ms).
    const bool videoNext =
        next[1] >= aac.packets.size() || (next[0] < video.packets.size() && timeOf(0, next[0]) <= timeOf(1, next[1]));
    const int stream = videoNext ? 0 : 1;
    const size_t n = next[stream]++;
    kelvo::SampleRecord sample = Sample(stream == 0 ? video.packets[n] : aac.packets[n], timeOf(stream, n));
    if (streams[stream]->WriteSample(&sample, stream == 0 ? 0 : aac.frameSamples) != S_OK) return false;
  }
  return muxer->Close() == S_OK;
}

double PacketsLength(const std::filesystem::path& path) {
  const Probe probe = RunFfprobe(path);
  double length = 0.0;
  // Packets of both streams are mixed in the list, so the last one listed need not end last.
  // Without packets the length is 0.
  for (const Fields& packet : probe.packets)
    length = std::max(length, probe.Number(packet, "pts_time") + probe.Number(packet, "duration_time"));
  return length;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as stored; a file that does not open gives an empty vector.
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

LiveBoxes ReadLiveBoxes(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<BoxView> boxes;
  LiveBoxes live;
  if (!broker::mux::mp4::ParseBoxes(bytes.data(), bytes.size(), boxes)) return live;
  for (const BoxView& box : boxes) {
    if (box.type == MakeBoxType("free")) continue;
    live.types.push_back(broker::mux::mp4::BoxTypeName(box.type));
    // The first moov is kept, while a later ftyp would replace an earlier one. Both are copied
    // because the file's bytes go away with this function.
    if (box.type == MakeBoxType("moov") && live.movie.empty()) live.movie.assign(box.start, box.start + box.size);
    if (box.type == MakeBoxType("ftyp")) live.fileType.assign(box.start, box.start + box.size);
  }
  return live;
}

// The result points into storage, or is from itself when types is empty, so both must outlive it.
// nth counts from zero and applies to the first type alone: with {"trak", "mdia"} and nth 1 it is
// the first mdia of the second trak.
const BoxView* FindPath(const BoxView& from, const std::vector<std::string>& types,
                        std::vector<std::vector<BoxView>>& storage, int nth) {
  const BoxView* at = &from;
  for (size_t level = 0; level < types.size(); ++level) {
    // Each level gets its own vector. When storage grows, the inner vectors are moved and their
    // elements stay in place, so at remains valid.
    storage.emplace_back();
    if (!broker::mux::mp4::ParseChildren(*at, storage.back())) return nullptr;
    int skip = level == 0 ? nth : 0;
    const BoxView* found = nullptr;
    for (const BoxView& child : storage.back()) {
      // skip goes down only on a child of the right type, because && stops before it otherwise.
      if (child.type == TypeOf(types[level]) && skip-- == 0) {
        found = &child;
        break;
      }
    }
    if (!found) return nullptr;
    at = found;
  }
  return at;
}

}  // namespace muxer_test
