// Recording real audio through a PulseAudio server that the test starts:
// a tone played into the default output is recorded from its monitor at
// its frequency, a second source becomes a second track, each as long as
// the recording; a source that goes away ends its track with a warning,
// not the recording; with the X11 screen the desktop's input is recorded
// when a server answers, and nothing (with a note) when none does.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "media_inspection.h"
#include "pulse_server.h"
#include "recorder_fixture.h"
#include "support/wait_until.h"
#include "virtual_display.h"

namespace kelvo::e2e {
namespace {

class AudioCapture : public RecorderTest {
 protected:
  Finished RecordWith(const PulseServer& server, std::vector<std::string> arguments) {
    return RunProgram(RecorderCommand(std::move(arguments)), Path("recorder"), 90, server.ClientEnvironment());
  }
};

std::vector<const inspect::StreamReport*> AudioStreams(const inspect::MediaReport& media) {
  std::vector<const inspect::StreamReport*> audio;
  for (const auto& stream : media.streams) {
    if (stream.type == "audio") audio.push_back(&stream);
  }
  return audio;
}

// The n-th audio track decoded to mono 48 kHz samples by the ffmpeg command line.
std::vector<int16_t> DecodedTrack(const std::string& path, int track) {
  const std::string bytes = CommandOutput("ffmpeg -nostdin -v error -i '" + path +
                                          "' -map 0:a:" + std::to_string(track) + " -ac 1 -ar 48000 -f s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Rising zero crossings per second, away from the track's ends.
double MeasuredFrequency(const std::vector<int16_t>& samples) {
  const size_t margin = 48000 / 5;
  if (samples.size() < 3 * margin) return 0.0;
  int crossings = 0;
  size_t first = 0;
  size_t last = 0;
  for (size_t i = margin; i + margin < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * 48000.0 / static_cast<double>(last - first);
}

// A second output, "kelvo_tone", with a tone of its own playing into it:
// its monitor is a source by name. The null sink's index, or -1.
int AddTonedSink(const PulseServer& server, int frequency) {
  const int sink = server.LoadModule("module-null-sink", "sink_name=kelvo_tone rate=48000 norewinds=1");
  if (sink < 0 || server.LoadModule("module-sine", "sink=kelvo_tone frequency=" + std::to_string(frequency)) < 0) {
    return -1;
  }
  return sink;
}

TEST_F(AudioCapture, TheMonitorAndASourceAreTracksAtTheirTonesAndTheRecordingsLength) {
  PulseServer server(folder_);
  ASSERT_TRUE(server.Running()) << "pulseaudio did not start";
  ASSERT_GE(server.LoadModule("module-sine", std::string("sink=") + PulseServer::kSink + " frequency=1000"), 0);
  ASSERT_TRUE(AddTonedSink(server, 440));

  const std::string output = Path("tones.mkv");
  const Finished run =
      RecordWith(server, {"--audio", "monitor", "--audio", "kelvo_tone.monitor", "--seconds", "3", "-o", output});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const auto audio = AudioStreams(media);
  ASSERT_EQ(audio.size(), 2u) << media.error;
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr);
  const double expected[] = {1000.0, 440.0};
  for (int track = 0; track < 2; ++track) {
    SCOPED_TRACE("track " + std::to_string(track));
    ASSERT_FALSE(audio[track]->times.empty());
    EXPECT_NEAR(audio[track]->times.front(), 0.0, 0.05) << "the track begins with the recording";
    // The recording runs a little past --seconds (the recorder stops on its next check): its length is the video's.
    EXPECT_NEAR(audio[track]->duration, video->duration, 0.05);
    EXPECT_NEAR(audio[track]->times.front() + audio[track]->duration, video->times.front() + video->duration, 0.05);
    const double frequency = MeasuredFrequency(DecodedTrack(output, track));
    EXPECT_NEAR(frequency, expected[track], expected[track] * 0.01);
  }
}

TEST_F(AudioCapture, ASourceThatGoesAwayEndsItsTrackNotTheRecording) {
  PulseServer server(folder_);
  ASSERT_TRUE(server.Running()) << "pulseaudio did not start";
  const int module = AddTonedSink(server, 440);
  ASSERT_GE(module, 0);

  const std::string output = Path("lost.mkv");
  ChildProcess recorder(RecorderCommand({"--audio", "kelvo_tone.monitor", "--seconds", "4", "-o", output}),
                        Path("recorder"), server.ClientEnvironment());
  ASSERT_TRUE(
      test::WaitUntil([&] { return ReadFile(Path("recorder.err")).find("recording to") != std::string::npos; }, 30000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(server.Pactl({"unload-module", std::to_string(module)}));
  const Finished run = recorder.Wait(60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("warning: the track 'audio: kelvo_tone.monitor' ends at"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("warning: the track 'audio: kelvo_tone.monitor' ends at"), std::string::npos)
      << "the summary repeats it:\n"
      << run.out;

  const inspect::MediaReport media = inspect::InspectMedia(output);
  const auto audio = AudioStreams(media);
  ASSERT_EQ(audio.size(), 1u) << media.error;
  EXPECT_GT(audio[0]->duration, 1.0);
  EXPECT_LT(audio[0]->duration, 3.0) << "the track ends where its source went";
  const inspect::StreamReport* video = media.FirstOfType("video");
  ASSERT_NE(video, nullptr);
  EXPECT_NEAR(video->duration, 4.0, 0.2) << "the recording went on";
}

TEST_F(AudioCapture, TheScreenRecordsTheDesktopsInputWhenAServerAnswers) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  PulseServer server(folder_);
  ASSERT_TRUE(server.Running()) << "pulseaudio did not start";
  ASSERT_GE(server.LoadModule("module-sine", std::string("sink=") + PulseServer::kSink + " frequency=1000"), 0);

  struct Case {
    const char* name;
    bool serverAnswers;
  };
  for (const Case& c : {Case{"server", true}, Case{"no server", false}}) {
    SCOPED_TRACE(c.name);
    auto environment = server.ClientEnvironment();
    if (!c.serverAnswers) environment["PULSE_SERVER"] = "unix:" + folder_ + "/no-such-socket";
    const std::string output = Path(std::string(c.serverAnswers ? "with" : "without") + ".mkv");
    const Finished run =
        RunProgram(RecorderCommand({"--video", "x11", "--display", display.Name(), "--seconds", "2", "-o", output}),
                   Path("recorder"), 90, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const inspect::MediaReport media = inspect::InspectMedia(output);
    ASSERT_NE(media.FirstOfType("video"), nullptr) << media.error;
    EXPECT_EQ(AudioStreams(media).size(), c.serverAnswers ? 1u : 0u);
    EXPECT_EQ(run.err.find("recording without audio") != std::string::npos, !c.serverAnswers) << run.err;
  }
}

}  // namespace
}  // namespace kelvo::e2e
