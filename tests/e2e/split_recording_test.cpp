// kelvo-record --segment-time in each container: the recording lands in
// numbered parts and nowhere else, each starts with a key frame and decodes
// alone with ffmpeg, their frames add up to what the recorder wrote, each
// has its own data sidecar, and ffmpeg's concat demuxer plays them on as
// one recording with no gap or overlap at the joints.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>

#include "kelvo/segment_names.h"
#include "recorder_fixture.h"

namespace kelvo::e2e {
namespace {

constexpr double kFrameSeconds = 0.1;  // --rate 10
constexpr double kAudioPacketSeconds = 1024.0 / 48000.0;
// Matroska and MP4 keep a part's length and the times inside it to the
// millisecond, so what is summed from them may be two milliseconds off.
constexpr double kRounding = 0.0021;
// The engine's times are truncated, so a frame may lie up to this far
// below the start of its interval.
constexpr double kEarlyAtMost = 0.05 * kFrameSeconds;
// A frame is never shown more than this far before its clock time.
constexpr double kMaxLead = 0.04;

// MPEG-TS keeps no frame durations: a player guesses a part's length from
// its last frame, counted as a whole interval, so only the parts that keep
// their lengths end exactly where their sound ends.
bool KeepsLengths(const std::string& extension) { return extension != "ts"; }

struct PacketTime {
  int stream = 0;
  double pts = 0.0;
  bool key = false;
};

// ffprobe's packets: stream index, presentation time, key flag.
std::vector<PacketTime> Packets(const std::string& arguments) {
  std::istringstream lines(
      CommandOutput("ffprobe -v error -show_entries packet=stream_index,pts_time,flags -of csv=p=0 " + arguments));
  std::vector<PacketTime> packets;
  for (std::string line; std::getline(lines, line);) {
    PacketTime packet;
    char flags[8] = {};
    if (std::sscanf(line.c_str(), "%d,%lf,%7s", &packet.stream, &packet.pts, flags) < 2) continue;
    packet.key = flags[0] == 'K';
    packets.push_back(packet);
  }
  return packets;
}

struct Span {
  double start = 0.0;
  double end = 0.0;
};

// Where a part begins and ends on its own time line, as a player (and the
// concat demuxer) takes it: the start of its earliest stream, that plus its length.
Span PartSpan(const std::string& part) {
  double start = 0.0;
  double length = 0.0;
  const std::string text =
      CommandOutput("ffprobe -v error -show_entries format=start_time,duration -of csv=p=0 '" + part + "'");
  if (std::sscanf(text.c_str(), "%lf,%lf", &start, &length) != 2) ADD_FAILURE() << "no start or length: " << text;
  return {start, start + length};
}

std::vector<PacketTime> OfStream(const std::vector<PacketTime>& packets, int stream) {
  std::vector<PacketTime> chosen;
  for (const PacketTime& packet : packets) {
    if (packet.stream == stream) chosen.push_back(packet);
  }
  return chosen;
}

class SplitRecording : public RecorderTest, public testing::WithParamInterface<const char*> {};

TEST_P(SplitRecording, PartsPlayOnAsOneRecording) {
  const std::string output = Path(std::string("split.") + GetParam());
  const Finished run = Record({"--size", "320x240", "--rate", "10", "--keyint", "0.5", "--segment-time", "0.5",
                               "--keys", "--seconds", "2.3", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(output)) << "the parts alone are written";
  std::smatch written;
  ASSERT_TRUE(std::regex_search(run.out, written, std::regex("video frames: (\\d+) written.*\\((\\d+) dropped\\)")))
      << run.out;
  const int framesWritten = std::atoi(written[1].str().c_str());
  const int framesDropped = std::atoi(written[2].str().c_str());

  std::vector<std::string> parts;
  for (int i = 0; std::filesystem::exists(SegmentPath(output, i)); ++i) parts.push_back(SegmentPath(output, i));
  ASSERT_GE(parts.size(), 3u) << "2.3 s in parts of 0.5 s";
  EXPECT_NE(run.out.find("split into " + std::to_string(parts.size()) + " parts"), std::string::npos) << run.out;

  std::ofstream list(Path("parts.txt"));
  std::vector<size_t> partVideoFrames;
  std::vector<size_t> partAudioPackets;
  std::vector<Span> spans;
  std::vector<Span> pictures;  // each part's first and last frame, on its own time line
  std::vector<Span> sounds;    // each part's first and last sound packet, likewise
  int frames = 0;
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    list << "file '" << part << "'\n";
    const std::vector<PacketTime> packets = Packets("'" + part + "'");
    const std::vector<PacketTime> video = OfStream(packets, 0);
    const std::vector<PacketTime> sound = OfStream(packets, 1);
    partAudioPackets.push_back(sound.size());
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(sound.empty());
    EXPECT_TRUE(video.front().key) << "a part starts with a key frame";
    frames += static_cast<int>(video.size());
    partVideoFrames.push_back(video.size());
    spans.push_back(PartSpan(part));
    pictures.push_back({video.front().pts, video.back().pts});
    sounds.push_back({sound.front().pts, sound.back().pts});
    EXPECT_EQ(CommandOutput("ffmpeg -nostdin -v error -i '" + part + "' -f null - 2>&1; echo end"), "end\n")
        << "the part decodes on its own";
    EXPECT_TRUE(std::filesystem::exists(part + ".data.jsonl")) << "each part has its own sidecar";
  }
  list.close();
  EXPECT_EQ(frames, framesWritten) << "no frame lost or repeated between the parts";

  const std::vector<PacketTime> joined = Packets("-f concat -safe 0 '" + Path("parts.txt") + "'");
  const std::vector<PacketTime> video = OfStream(joined, 0);
  const std::vector<PacketTime> audio = OfStream(joined, 1);
  ASSERT_EQ(video.size(), static_cast<size_t>(framesWritten));
  ASSERT_FALSE(audio.empty());
  ASSERT_EQ(audio.size(), std::accumulate(partAudioPackets.begin(), partAudioPackets.end(), size_t{0}));
  // The frame grid runs through the parts as through one recording, and a
  // part begins at the start of the sound packet that holds its key frame's
  // time, where the part before ends with its sound. So the sound goes on by
  // one packet across a joint, and the picture by whole frame intervals (a
  // frame the engine dropped leaves its slot free); a key frame that came so
  // late that its slot lies before the part's start shows from that start.
  // Where a part starts in the recording follows from the lengths of the
  // parts before it, each ending with its sound.
  const bool keepsLengths = KeepsLengths(GetParam());
  size_t firstFrame = 0;
  size_t firstPacket = 0;
  double partStart = 0.0;  // the next part's, in the first part's time line
  for (size_t i = 0; i + 1 < partVideoFrames.size(); ++i) {
    SCOPED_TRACE("joint " + std::to_string(i));
    firstFrame += partVideoFrames[i];
    firstPacket += partAudioPackets[i];
    const double soundEnds = sounds[i].end + kAudioPacketSeconds;
    if (keepsLengths) {
      EXPECT_NEAR(spans[i].end, soundEnds, kRounding) << "the part ends where its sound ends";
    }
    EXPECT_NEAR(sounds[i + 1].start, spans[i + 1].start, kRounding) << "the next part starts with its sound";
    const double lastFrameShows = soundEnds - pictures[i].end;
    const double keyFrameAfterStart = pictures[i + 1].start - spans[i + 1].start;
    EXPECT_GT(lastFrameShows, 0.0) << "the last frame lies inside its part";
    EXPECT_GE(keyFrameAfterStart, -kRounding) << "nothing of the picture before the part's start";
    EXPECT_LE(keyFrameAfterStart, kAudioPacketSeconds + kRounding)
        << "the part starts with the sound packet at its key frame";
    const double step = lastFrameShows + keyFrameAfterStart;
    const double slots = std::round(step / kFrameSeconds);
    EXPECT_GE(slots, 1.0) << "no overlap";
    EXPECT_LE(slots, framesDropped + 1.0) << "no frame slot left free but a dropped frame's";
    partStart += soundEnds - spans[i].start;
    const double sinceFirstFrame = partStart + keyFrameAfterStart - (pictures[0].start - spans[0].start);
    const double offGrid = sinceFirstFrame - std::round(sinceFirstFrame / kFrameSeconds) * kFrameSeconds;
    if (keyFrameAfterStart > kRounding) {
      EXPECT_LE(std::abs(offGrid), kEarlyAtMost + kRounding) << "the key frame keeps the recording's grid";
    } else {
      EXPECT_LE(offGrid, kMaxLead + kRounding) << "a late key frame shows from its part's start";
    }
    // The concat demuxer joins the parts at their lengths.
    const double lengthLeft = spans[i].end - soundEnds;
    EXPECT_NEAR(video[firstFrame].pts - video[firstFrame - 1].pts, step + lengthLeft, kRounding);
    EXPECT_NEAR(audio[firstPacket].pts - audio[firstPacket - 1].pts, kAudioPacketSeconds + lengthLeft, kRounding);
  }
}

// Parts that an earlier, longer recording of the same name left behind are
// refused without -y and removed with it, so they never pass for this one's.
TEST_F(RecorderTest, EarlierPartsAreRefusedOrReplaced) {
  const std::string output = Path("again.mkv");
  for (int part : {1, 2}) {
    std::ofstream(SegmentPath(output, part)) << "earlier";
    std::ofstream(SegmentPath(output, part) + ".data.jsonl") << "earlier";
  }
  const std::vector<std::string> arguments = {"--size", "160x120",   "--rate", "10", "--segment-time",
                                              "30",     "--seconds", "0.6",    "-o", output};
  const Finished refused = Record(arguments);
  EXPECT_EQ(refused.exitCode, 3) << refused.err;
  EXPECT_NE(refused.err.find(SegmentPath(output, 1) + " exists"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(SegmentPath(output, 0)));

  std::vector<std::string> replacing = arguments;
  replacing.push_back("-y");
  const Finished replaced = Record(replacing);
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_TRUE(std::filesystem::exists(SegmentPath(output, 0)));
  for (int part : {1, 2}) {
    EXPECT_FALSE(std::filesystem::exists(SegmentPath(output, part))) << part;
    EXPECT_FALSE(std::filesystem::exists(SegmentPath(output, part) + ".data.jsonl")) << part;
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, SplitRecording, testing::Values("mkv", "mp4", "ts"));

}  // namespace
}  // namespace kelvo::e2e
