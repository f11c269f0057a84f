// Live output end to end, against real servers on the loopback address:
// RTMP into nginx, SRT into srt-live-transmit and an HLS playlist each carry
// every frame of the file recorded beside them; the playlist reads back
// while it is written and after; a server that goes away or refuses ends
// the live output with exit 5 while the file beside it is recorded whole;
// and the stream key never shows.
#include <chrono>
#include <filesystem>
#include <thread>

#include "live_servers.h"
#include "recorder_fixture.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;

// Part of every published address and also the name of nginx's recording, "<key>.flv". ExpectNoKey
// searches for this exact text, so it must not occur in ordinary output.
constexpr const char* kKey = "stream-key-7f3a";

// Counts frames ffprobe really decodes, not packets, in the first stream of the type ("v" or "a").
// Without a number in the output stoi throws and the result is -1. Two unreadable files would then
// compare equal, so callers also demand a minimum count.
int FramesOf(const std::string& path, const char* type) {
  const std::string text = CommandOutput("ffprobe -v error -count_frames -select_streams " + std::string(type) +
                                         ":0 -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'");
  try {
    return std::stoi(text);
  } catch (...) {
    return -1;
  }
}

// The container's duration; -1 when ffprobe prints no number, which fails every lower bound used
// here.
double SecondsOf(const std::string& path) {
  const std::string text = CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
  try {
    return std::stod(text);
  } catch (...) {
    return -1;
  }
}

// Whether ffmpeg decodes the whole file without an error.
bool DecodesCleanly(const std::string& path) {
  const Finished run =
      RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, path + ".decode", 60);
  // ffmpeg can exit with 0 after decoding errors it got past, so its error output must be empty
  // too.
  return run.exited && run.exitCode == 0 && run.err.empty();
}

// Polls every 50 ms and gives up with false at the limit; the steady clock keeps changes of the
// system time out of it.
bool WaitFor(const std::function<bool()>& check, double seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < limit) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class LiveRecording : public RecorderTest {
 protected:
  // Searches both output streams and the .log files directly in the test's folder. The iterator
  // does not descend, so the logs a server keeps in its own subfolder are not searched.
  void ExpectNoKey(const Finished& run) {
    EXPECT_EQ(run.out.find(kKey), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(kKey), std::string::npos) << run.err;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().extension() == ".log") {
        EXPECT_EQ(ReadFile(entry.path().string()).find(kKey), std::string::npos) << entry.path();
      }
    }
  }
};

TEST_F(LiveRecording, EachProtocolCarriesEveryFrameOfTheFileBesideIt) {
  for (const char* protocol : {"rtmp", "srt"}) {
    SCOPED_TRACE(protocol);
    const std::string local = Path(std::string(protocol) + ".mkv");
    std::string received;
    Finished run;
    // The std::string makes this compare the text; two const char* would compare addresses.
    if (protocol == std::string("rtmp")) {
      RtmpServer server(Path("nginx"));
      ASSERT_TRUE(server.Ready());
      run = Record({"--seconds", "2", "-o", server.Address(kKey), "--also-record", local});
      // Stop waits for nginx to end, which closes the .flv; counted earlier, the recording could
      // lack its last frames.
      server.Stop();
      received = server.RecordingOf(kKey);
    } else {
      SrtListener listener(Path("srt"));
      ASSERT_TRUE(listener.Ready());
      run = Record({"--seconds", "2", "-o", listener.Address(), "--also-record", local});
      listener.Stop();
      received = listener.Received();
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("sent live to"), std::string::npos) << run.out;
    const int frames = FramesOf(local, "v");
    EXPECT_GE(frames, 45);
    EXPECT_EQ(FramesOf(received, "v"), frames);
    // AAC holds 1024 samples a frame, so 2 s at 48 kHz make about 94; 80 leaves room at both ends.
    EXPECT_GT(FramesOf(received, "a"), 80);
    EXPECT_TRUE(DecodesCleanly(received));
    ExpectNoKey(run);
  }
}

TEST_F(LiveRecording, HlsPlaylistReadsBackWhileItIsWrittenAndAfter) {
  fs::create_directories(Path("hls"));
  const std::string playlist = Path("hls/stream.m3u8");
  const std::string local = Path("local.mkv");
  // A segment can begin only at a key frame, so a short interval gets the first one listed well
  // before the 4 s are over.
  ChildProcess recorder(RecorderCommand({"--seconds", "4", "--keyint", "1", "-o", playlist, "--also-record", local}),
                        Path("recorder"));
  // Waits for a listed segment, not just for the playlist, so that ffprobe has media to open.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(playlist).find(".m4s") != std::string::npos; }, 10));
  EXPECT_EQ(ReadFile(playlist).find("#EXT-X-ENDLIST"), std::string::npos) << "still being written";
  const std::string streams =
      CommandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + playlist + "'");
  EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
  const Finished run = recorder.Wait(60);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A playlist without its end is live to ffprobe, which would wait for more.
  ASSERT_NE(ReadFile(playlist).find("#EXT-X-ENDLIST"), std::string::npos);
  EXPECT_EQ(FramesOf(playlist, "v"), FramesOf(local, "v"));
  EXPECT_GE(FramesOf(playlist, "v"), 90);
  EXPECT_TRUE(DecodesCleanly(playlist));
}

TEST_F(LiveRecording, AServerThatGoesAwayEndsTheLiveOutputAndTheFileIsRecordedWhole) {
  RtmpServer server(Path("nginx"));
  ASSERT_TRUE(server.Ready());
  const std::string local = Path("local.mkv");
  ChildProcess recorder(RecorderCommand({"--seconds", "4", "-o", server.Address(kKey), "--also-record", local}),
                        Path("recorder"));
  const std::string received = server.RecordingOf(kKey);
  // A recording with bytes in it shows that the stream has reached the server, so the kill
  // interrupts a running transfer and not the connecting. exists comes first because file_size
  // throws on a missing file.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(received) && fs::file_size(received) > 0; }, 10));
  server.Kill();
  const Finished run = recorder.Wait(60);
  // The exit code reports the lost live output even though the local file is complete.
  EXPECT_EQ(run.exitCode, 5) << run.err;
  // The address appears in the message with its last part, the key, masked.
  EXPECT_NE(run.err.find("/live/****"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("goes on"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the local recording " + local + " is complete"), std::string::npos) << run.err;
  EXPECT_GE(SecondsOf(local), 3.8) << "the whole 4 s, not up to the server's end";
  EXPECT_GE(FramesOf(local, "v"), 90);
  EXPECT_TRUE(DecodesCleanly(local));
  ExpectNoKey(run);
}

TEST_F(LiveRecording, ARefusedAddressEndsTheRecordingAloneAndNotTheFileBesideIt) {
  // FreeTcpPort has closed its socket again, so nothing listens there and the connection is
  // refused at once instead of timing out.
  const std::string address = "rtmp://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/live/" + kKey;
  const Finished alone = Record({"--seconds", "3", "-o", address});
  EXPECT_EQ(alone.exitCode, 5) << alone.err;
  EXPECT_NE(alone.err.find("cannot connect to rtmp://127.0.0.1:"), std::string::npos) << alone.err;
  EXPECT_NE(alone.err.find("Connection refused"), std::string::npos) << alone.err;
  ExpectNoKey(alone);

  const std::string local = Path("local.mkv");
  const Finished beside = Record({"--seconds", "2", "-o", address, "--also-record", local});
  EXPECT_EQ(beside.exitCode, 5) << beside.err;
  EXPECT_NE(beside.err.find("Connection refused"), std::string::npos) << beside.err;
  // Nearly the full 2 s: the refusal must not shorten the local file.
  EXPECT_GE(SecondsOf(local), 1.8);
  EXPECT_TRUE(DecodesCleanly(local));
  ExpectNoKey(beside);
}

}  // namespace
}  // namespace kelvo::e2e
