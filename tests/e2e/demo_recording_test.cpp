// The demo recording and a paused one, read back with libavformat,
// ffprobe and a JSON reader: H.264 at the asked size with as many frames
// as the duration and rate promise, strictly increasing time stamps, audio
// as long as the video, cursor, keystroke and marker items in their
// documented form; a 1 s pause cut out of every stream's time line.
#include <nlohmann/json.hpp>

#include "media_inspection.h"
#include "recorder_fixture.h"
#include "sidecar_inspection.h"

namespace kelvo::e2e {
namespace {

using inspect::DataItem;
using inspect::InspectMedia;
using inspect::InspectSidecar;
using inspect::MediaReport;
using inspect::SidecarPathFor;
using inspect::SidecarReport;
using inspect::StreamReport;

class DemoRecording : public RecorderTest {};

void ExpectVideoFrameCountMatchesDuration(const StreamReport& video, double rate) {
  EXPECT_NEAR(static_cast<double>(video.stats.count), video.duration * rate, 2.0)
      << video.stats.count << " frames in " << video.duration << " s";
  EXPECT_EQ(video.stats.nonIncreasing, 0) << "time stamps must strictly increase";
}

TEST_F(DemoRecording, FiveSecondsOfEveryStream) {
  const std::string output = Path("demo.mkv");
  const Finished run = Record({"--video", "testsrc", "--size", "1280x720", "--rate", "30", "--audio", "sine",
                               "--cursor", "--keys", "--marker-every", "1", "--seconds", "5", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("video frames:"), std::string::npos) << "the summary: " << run.out;

  const MediaReport media = InspectMedia(output);
  ASSERT_TRUE(media.error.empty()) << media.error;
  const StreamReport* video = media.FirstOfType("video");
  const StreamReport* audio = media.FirstOfType("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->codec, "h264");
  EXPECT_EQ(video->width, 1280);
  EXPECT_EQ(video->height, 720);
  EXPECT_NEAR(video->duration, 5.0, 0.5);
  ExpectVideoFrameCountMatchesDuration(*video, 30.0);
  EXPECT_EQ(audio->codec, "aac");
  EXPECT_EQ(audio->sampleRate, 48000);
  EXPECT_EQ(audio->channels, 2);
  EXPECT_NEAR(audio->duration, video->duration, 0.05);

  // ffprobe, independently of our reading: the same codec, size and packet count.
  const std::string probe = CommandOutput(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=codec_name,width,height,nb_read_packets -of csv=p=0 '" +
      output + "'");
  EXPECT_EQ(probe, "h264,1280,720," + std::to_string(video->stats.count) + "\n");

  const SidecarReport data = InspectSidecar(SidecarPathFor(output));
  ASSERT_TRUE(data.present);
  EXPECT_EQ(data.malformedLines, 0);
  const auto cursor = data.OfKind("mice");
  ASSERT_GE(cursor.size(), 100u) << "a cursor sample with every video frame";
  ASSERT_TRUE(cursor.front()->cursor.has_value());
  EXPECT_TRUE(cursor.front()->cursor->hasShape) << "the first sample carries the shape";
  EXPECT_EQ(cursor.front()->cursor->shapeBytes, 12 * 19 * 4);
  int shapes = 0;
  for (const DataItem* item : cursor) {
    ASSERT_TRUE(item->cursor.has_value());
    EXPECT_TRUE(item->cursor->visible);
    EXPECT_GE(item->cursor->x, 0);
    EXPECT_LT(item->cursor->x, 1280);
    shapes += item->cursor->hasShape;
  }
  EXPECT_GE(shapes, 2) << "the shape changes at 2.5 s";

  const auto keys = data.OfKind("keyb");
  ASSERT_GE(keys.size(), 16u);  // a key down and up every 0.4 s from 0.5 s
  const nlohmann::json first = nlohmann::json::parse(keys.front()->text);
  EXPECT_EQ(first["event"], "down");
  EXPECT_EQ(first["key"], "k");
  EXPECT_EQ(first["origin"], "synthetic");
  EXPECT_NEAR(static_cast<double>(*keys.front()->time100ns) / 1e7, 0.5, 0.1);

  const auto markers = data.OfKind("mark");
  ASSERT_GE(markers.size(), 4u);
  for (size_t i = 0; i < markers.size(); ++i) {
    const nlohmann::json marker = nlohmann::json::parse(markers[i]->text);
    EXPECT_EQ(marker["marker"], static_cast<int>(i) + 1);
    EXPECT_NEAR(static_cast<double>(*markers[i]->time100ns) / 1e7, static_cast<double>(i + 1), 0.1);
  }
}

TEST_F(DemoRecording, APauseIsCutOutOfEveryStream) {
  const std::string output = Path("paused.mkv");
  const Finished run = Record({"--size", "640x360", "--cursor", "--keys", "--marker-every", "1", "--seconds", "4",
                               "--pause-at", "1.5", "--resume-at", "2.5", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const MediaReport media = InspectMedia(output);
  ASSERT_TRUE(media.error.empty()) << media.error;
  for (const char* type : {"video", "audio"}) {
    SCOPED_TRACE(type);
    const StreamReport* stream = media.FirstOfType(type);
    ASSERT_NE(stream, nullptr);
    EXPECT_NEAR(stream->duration, 3.0, 0.25);
    EXPECT_EQ(stream->stats.gaps, 0) << "continuous: no hole where the pause was";
    EXPECT_LT(stream->stats.maxInterval, 0.2);
  }
  ExpectVideoFrameCountMatchesDuration(*media.FirstOfType("video"), 30.0);

  const SidecarReport data = InspectSidecar(SidecarPathFor(output));
  for (const char* kind : {"keyb", "mark"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(data.byKind.count(kind));
    const auto& stats = data.byKind.at(kind);
    EXPECT_GT(stats.count, 0);
    EXPECT_GE(stats.first, 0.0);
    EXPECT_LE(stats.last, 3.25) << "nothing stamped on the paused second";
  }
  // The cursor is written with every video frame the engine takes, so none
  // while paused, and its time line has the pause cut out like the video's.
  const auto& cursor = data.byKind.at("mice");
  EXPECT_NEAR(static_cast<double>(cursor.count), static_cast<double>(media.FirstOfType("video")->stats.count), 3.0);
  EXPECT_EQ(cursor.gaps, 0);
  EXPECT_LT(cursor.maxInterval, 0.2);
  EXPECT_LE(cursor.last, 3.25);
}

}  // namespace
}  // namespace kelvo::e2e
