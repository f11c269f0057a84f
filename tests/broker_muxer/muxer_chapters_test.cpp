// Markers become chapters that ffprobe lists with their start, end and
// title in Matroska and in the finished MP4, named by the payload's label,
// its text or the marker's number; MPEG-TS carries none, and the sidecar
// keeps every marker's payload either way.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 60;  // 2 s at 30 fps

// The time is in units of 100 ns, so 2000000 is 0.2 s.
struct Marker {
  std::string payload;
  int64_t time;
};

struct ListedChapter {
  double start;
  double end;
  std::string title;
};

// One container to test: type goes to CreateMuxer, extension names the file, and hasChapters
// chooses between the expected list and an empty one.
struct ChapterCase {
  const char* name;
  int32_t type;
  const char* extension;
  bool hasChapters;
};

// The first payload gives its length because it holds a zero byte, at which a plain literal would
// end. The times must rise, since Record walks the array once.
const Marker kMarkers[] = {
    {std::string("\xFF\x00\x01", 3), 2000000},                         // no text: its number
    {"{\"marker\":2,\"label\":\"Intro \\u00e9\\\"q\\\"\"}", 5000000},  // the host's payload
    {"plain note \xE2\x9C\x93", 12000000},
};
// Each chapter ends where the next one starts, and the last ends with the video: 60 frames at 30 a
// second are 2.0 s.
const ListedChapter kExpected[] = {
    {0.2, 0.5, "Marker 1"},
    {0.5, 1.2, "Intro \xC3\xA9\"q\""},
    {1.2, 2.0, "plain note \xE2\x9C\x93"},
};

// Returns void because the ASSERT macros leave a function with a plain return.
void Record(const ChapterCase& c, const std::filesystem::path& path) {
  // Encoded once and shared by the cases, so each container gets the same packets.
  static const H264Stream stream = EncodeH264(kWidth, kHeight, kFrames, 15, false);
  const kelvo::SettingsHead videoHead = VideoHead(kelvo::fourcc::kSoftwareH264, kWidth, kHeight, 30.0);
  const kelvo::SettingsHead markHead = DataHead(0);  // the engine names its marker stream by id
  ComPtr<IMuxer> muxer = CreateMuxer(c.type, path.string(), {videoHead, markHead});
  ASSERT_TRUE(muxer);
  const OwnedCodecHeader header = OwnedCodecHeader::Pair(stream.sps, stream.pps);
  ComPtr<IMuxerStream> video = AddStream(muxer.Get(), videoHead, header.get());
  ComPtr<IMuxerStream> marks = AddStream(muxer.Get(), markHead);
  ASSERT_TRUE(video && marks);
  // The id is set before BeginWrite, so the stream is already known as the marker stream when
  // writing starts.
  ASSERT_EQ(SetStreamId(marks.Get(), static_cast<int32_t>(kelvo::fourcc::kMarker)), S_OK);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  size_t nextMarker = 0;
  for (int i = 0; i < kFrames; ++i) {
    const int64_t time = TimeOf(i, 30);
    // Writes the markers that are due before the frame at the same time or later. The marker at
    // 0.5 s goes out just before frame 15, which starts at 15 / 30 s; the last one, at 1.2 s,
    // precedes frame 36, so the loop reaches them all.
    for (; nextMarker < std::size(kMarkers) && kMarkers[nextMarker].time <= time; ++nextMarker) {
      const Bytes payload(kMarkers[nextMarker].payload.begin(), kMarkers[nextMarker].payload.end());
      kelvo::SampleRecord sample = Sample(payload, kMarkers[nextMarker].time);
      ASSERT_EQ(marks->WriteSample(&sample, 0), S_OK);
    }
    kelvo::SampleRecord sample = Sample(stream.packets[static_cast<size_t>(i)], time);
    ASSERT_EQ(video->WriteSample(&sample, 0), S_OK);
  }
  ASSERT_EQ(muxer->Close(), S_OK);
}

// Asks ffprobe for one line per chapter, made of key=value fields with a bar between them. The
// backslash keeps the shell from taking the bar as a pipe.
std::vector<ListedChapter> ListChapters(const std::filesystem::path& file) {
  int exitCode = -1;
  const std::string output =
      RunCommand("ffprobe -v error -show_chapters -of compact=p=0:s=\\| " + ShellQuote(file.string()), &exitCode);
  EXPECT_EQ(exitCode, 0);
  std::vector<ListedChapter> chapters;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // The -1 values stay when a field is absent, so a missing time cannot pass for a start at 0.
    ListedChapter chapter{-1, -1, ""};
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');) {
      // The split is at the first equals sign, so a title may contain more of them.
      const size_t equals = field.find('=');
      const std::string key = field.substr(0, equals);
      const std::string value = field.substr(equals + 1);
      if (key == "start_time") chapter.start = std::stod(value);
      if (key == "end_time") chapter.end = std::stod(value);
      if (key == "tag:title") chapter.title = value;
    }
    chapters.push_back(chapter);
  }
  return chapters;
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const ChapterCase& c, std::ostream* out) { *out << c.name; }

class MuxerChaptersTest : public testing::TestWithParam<ChapterCase> {};

TEST_P(MuxerChaptersTest, EachMarkerIsAChapterWithItsTitle) {
  const ChapterCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = folder / (std::string("marked.") + c.extension);
  Record(c, path);
  const std::vector<ListedChapter> chapters = ListChapters(path);
  if (!c.hasChapters) {
    EXPECT_TRUE(chapters.empty());
  } else {
    // Must stop the test on a mismatch, because the loop indexes kExpected by the number of
    // chapters found.
    ASSERT_EQ(chapters.size(), std::size(kExpected));
    for (size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_NEAR(chapters[i].start, kExpected[i].start, 1e-3) << i;
      EXPECT_NEAR(chapters[i].end, kExpected[i].end, 2e-3) << i;
      EXPECT_EQ(chapters[i].title, kExpected[i].title) << i;
    }
  }
  // The sidecar's name is the whole output name plus a suffix, as in marked.mkv.data.jsonl. It is
  // checked for MPEG-TS too, where it is the place the markers remain.
  std::ifstream sidecar(path.string() + ".data.jsonl");
  size_t lines = 0;
  for (std::string line; std::getline(sidecar, line);) ++lines;
  EXPECT_EQ(lines, std::size(kMarkers)) << "the sidecar keeps every marker";
}

// The last argument names each case after its container, so a failure reads Matroska, Mp4 or
// MpegTs instead of an index.
INSTANTIATE_TEST_SUITE_P(Types, MuxerChaptersTest,
                         testing::Values(ChapterCase{"Matroska", 1, "mkv", true}, ChapterCase{"Mp4", 2, "mp4", true},
                                         ChapterCase{"MpegTs", 3, "ts", false}),
                         [](const testing::TestParamInfo<ChapterCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace muxer_test
