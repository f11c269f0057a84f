// Inspection of files that the ffmpeg command line made: frame counts,
// durations and intervals come out as ffmpeg wrote them, a lost stretch of
// frames shows as one gap, the data sidecar is read, and the plot is a PNG.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "inspection_text.h"
#include "interval_plot.h"
#include "media_inspection.h"
#include "sidecar_inspection.h"

namespace kelvo::inspect {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder and a way to make recordings with the ffmpeg command line,
// which must therefore be installed with libx264.
class MediaInspection : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("kelvo-inspect-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Makes two seconds of test picture at 25 fps and a 48 kHz tone. The filter text is placed among
  // the output options, so it can carry encoder options as well; the container follows from the
  // name's extension.
  std::string Make(const std::string& name, const std::string& filter) {
    const std::string path = (folder_ / name).string();
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -t 2 " +
        filter + " -c:v libx264 -bf 0 -c:a aac '" + path + "'";
    // EXPECT rather than ASSERT, because gtest's fatal checks work only in functions that return
    // void.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  fs::path folder_;
};

TEST_F(MediaInspection, ReadsStreamsCountsAndIntervals) {
  const MediaReport report = InspectMedia(Make("steady.mkv", ""));
  ASSERT_TRUE(report.error.empty()) << report.error;
  // libavformat names the container "matroska,webm", so only the beginning is compared.
  EXPECT_EQ(report.container.rfind("matroska", 0), 0u);
  const StreamReport* video = report.FirstOfType("video");
  const StreamReport* audio = report.FirstOfType("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->codec, "h264");
  EXPECT_EQ(video->width, 160);
  // Two seconds at 25 fps.
  EXPECT_EQ(video->stats.count, 50);
  EXPECT_NEAR(video->stats.medianInterval, 0.04, 0.0011);  // Matroska keeps milliseconds
  EXPECT_EQ(video->stats.gaps, 0);
  EXPECT_EQ(video->stats.nonIncreasing, 0);
  // The last frame starts at 1.96 s and lasts 0.04 s.
  EXPECT_NEAR(video->duration, 2.0, 0.02);
  EXPECT_EQ(audio->codec, "aac");
  EXPECT_EQ(audio->sampleRate, 48000);
  EXPECT_NEAR(audio->duration, 2.0, 0.05);
  EXPECT_FALSE(report.truncated);
}

// Runs the whole way from the encoder's options to the printed report. The expected text is in the
// encoder's own notation: 31 comes back as 31.0 and 300k as 300. The core number is left open, as
// it depends on the installed libx264.
TEST_F(MediaInspection, ShowsTheRateControlTheEncoderWroteDown) {
  const struct {
    const char* name;
    const char* options;
    const char* shown;
  } cases[] = {
      {"crf.mkv", "-crf 31 -g 40", ": bframes=0 keyint=40 rc=crf crf=31.0"},
      {"abr.mp4", "-b:v 300k -maxrate 400k -bufsize 800k -g 25",
       ": bframes=0 keyint=25 rc=abr bitrate=300 vbv_maxrate=400 vbv_bufsize=800"},
  };
  for (const auto& c : cases) {
    const MediaReport report = InspectMedia(Make(c.name, c.options));
    const StreamReport* video = report.FirstOfType("video");
    ASSERT_NE(video, nullptr) << c.name;
    EXPECT_EQ(video->encoderSettings.rfind("x264 core ", 0), 0u) << video->encoderSettings;
    EXPECT_NE(video->encoderSettings.find(c.shown), std::string::npos) << c.name << ": " << video->encoderSettings;
    EXPECT_NE(InspectionText(report, {}).find("    encoder: " + video->encoderSettings + "\n"), std::string::npos);
  }
}

// The commas inside the select expression are escaped because a bare comma separates filters in
// ffmpeg. Of 50 frames 40 remain; frame 19 stands at 0.76 s and frame 30 at 1.20 s, which makes
// the one interval of 0.44 s.
TEST_F(MediaInspection, LostFramesShowAsOneGap) {
  // Frames 20 to 29 dropped, the others keep their time stamps.
  const MediaReport report = InspectMedia(Make("gap.mp4", "-vf select='not(between(n\\,20\\,29))' -vsync passthrough"));
  const StreamReport* video = report.FirstOfType("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->stats.count, 40);
  EXPECT_EQ(video->stats.gaps, 1);
  EXPECT_NEAR(video->stats.maxInterval, 0.44, 0.002);
  EXPECT_NEAR(video->stats.medianInterval, 0.04, 0.0005);
}

// The sidecar holds a cursor record with a shape, a keystroke, a marker that is only called
// "data", and a line cut short. With one item of each kind, the plot also has to draw panels that
// have no interval at all.
TEST_F(MediaInspection, ReadsTheDataSidecarAndPlots) {
  const std::string recording = Make("with-data.mkv", "");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is read back.
  std::ofstream(SidecarPathFor(recording))
      << R"({"stream":1,"kind":"mice","stream_id":0,"time_100ns":0,"seconds":0.0,"length":44,"base64":"","cursor":{"x":5,"y":6,"event":0,"visible":true,"shape":{"fields":[2,2,0,0],"byte_count":16,"base64":"AAAA"}}})"
      << "\n"
      << R"({"stream":2,"kind":"keyb","stream_id":0,"time_100ns":5000000,"seconds":0.5,"length":3,"base64":"YWJj","text":"abc"})"
      << "\n"
      << R"({"stream":3,"kind":"data","stream_id":0,"time_100ns":10000000,"seconds":1.0,"length":33,"base64":"","text":"{\"marker\":1,\"label\":\"marker 1\"}"})"
      << "\n{\"cut\n";
  const MediaReport media = InspectMedia(recording);
  const SidecarReport sidecar = InspectSidecar(SidecarPathFor(recording));
  ASSERT_TRUE(sidecar.present);
  EXPECT_EQ(sidecar.malformedLines, 1);
  ASSERT_EQ(sidecar.OfKind("mice").size(), 1u);
  const DataItem& cursor = *sidecar.OfKind("mice")[0];
  ASSERT_TRUE(cursor.cursor.has_value());
  EXPECT_EQ(cursor.cursor->x, 5);
  EXPECT_TRUE(cursor.cursor->hasShape);
  EXPECT_EQ(sidecar.OfKind("keyb")[0]->text, "abc");
  ASSERT_EQ(sidecar.OfKind("mark").size(), 1u) << "a marker named only \"data\" is known by its payload";
  // Stream 3 shows that the marker came from the line whose kind was "data".
  EXPECT_EQ(sidecar.OfKind("mark")[0]->stream, 3);
  EXPECT_NE(InspectionText(media, sidecar).find("keyb: 1 items"), std::string::npos);

  const std::string png = (folder_ / "plot.png").string();
  std::string error;
  ASSERT_TRUE(PlotIntervals(media, sidecar, png, &error)) << error;
  std::ifstream file(png, std::ios::binary);
  char magic[8] = {};
  file.read(magic, 8);
  // A PNG file starts with one byte that is not a letter, followed by these three. The buffer
  // starts out as zeros, so a file that is too short fails here.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_GT(fs::file_size(png), 2000u);
  // The text of the plot fills process-wide font caches; empty them for the leak checker.
  cairo_debug_reset_static_data();
  // Follows the cairo reset, since cairo's font caches hold fontconfig data that has to be
  // released first.
  FcFini();
}

TEST_F(MediaInspection, AStreamThatAppearsWhileReadingIsCounted) {
  // Three transport streams back to back: video alone for longer than
  // libavformat probes, then two seconds with a sound stream added, then
  // video alone again, so that the reading of the end does not meet the
  // sound either. The sound is known only once the packets are read.
  const std::string path = (folder_ / "added.ts").string();
  // At 8 Mbit/s the first segment comes to about 7 MB, more than libavformat's default probe of 5
  // MB. The offsets 7 and 9 continue the time stamps where the segment before ended.
  const std::string segments[] = {
      "-f lavfi -i testsrc=size=64x48:rate=25 -t 7 -c:v mpeg2video -muxrate 8M",
      "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 -c:v mpeg2video -c:a mp2 "
      "-output_ts_offset 7",
      "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v mpeg2video -muxrate 8M -output_ts_offset 9"};
  for (const std::string& segment : segments) {
    // Each run writes to standard output and the shell appends it, which works because transport
    // streams can simply be joined.
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + segment + " -f mpegts - >> '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const MediaReport report = InspectMedia(path);
  ASSERT_TRUE(report.error.empty()) << report.error;
  // The second entry can only come from the table growing during the packet loop.
  ASSERT_EQ(report.streams.size(), 2u);
  const StreamReport* video = report.FirstOfType("video");
  const StreamReport* audio = report.FirstOfType("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  // 7 + 2 + 1 seconds at 25 fps.
  EXPECT_EQ(video->stats.count, 250);
  EXPECT_NEAR(audio->duration, 2.0, 0.1);
}

// Nothing creates this file, so the test also shows that the size query does not throw.
TEST_F(MediaInspection, AMissingFileIsAnError) {
  const MediaReport report = InspectMedia((folder_ / "none.mkv").string());
  EXPECT_FALSE(report.error.empty());
}

}  // namespace
}  // namespace kelvo::inspect
