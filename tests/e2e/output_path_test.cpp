// What kelvo-record does at its output path: it refuses a link, a FIFO
// (without hanging), a device and an existing file without -y, each before
// anything is written; a second recorder on a path being written is
// refused; a recorder killed before its first media leaves whatever the
// path held; a failed write (file size limit, full disk) and a stream that
// does not record stop the recording with exit 5, the reason and a file
// that still reads; without -o the recording gets a time-stamped name.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "recorder_fixture.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kExitEnvironment = 3;
constexpr int kExitRecordingFailed = 5;
constexpr const char* kEarlier = "an earlier recording that must survive";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number of video packets ffprobe reads in the file (0 when it cannot read it).
int VideoPackets(const std::string& path) {
  const std::string count = CommandOutput(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=nb_read_packets -of csv=p=0 '" +
      path + "' 2>/dev/null");
  return count.empty() ? 0 : std::stoi(count);
}

bool WaitFor(const std::function<bool()>& condition, double seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class OutputPath : public RecorderTest {};

TEST_F(OutputPath, WhatMustNotBeReplacedIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& folder)> prepare;  // the output path
    std::vector<std::string> extra;
    std::string message;
    std::function<void(const std::string&)> unchanged;
  };
  const auto keepsEarlier = [](const std::string& path) { EXPECT_EQ(Contents(path), kEarlier); };
  const Case cases[] = {
      {"an existing recording without -y",
       [](const std::string& f) {
         std::ofstream((f + "/earlier.mkv")) << kEarlier;
         return (f + "/earlier.mkv");
       },
       {},
       "exists; give -y (--overwrite)",
       keepsEarlier},
      {"a symbolic link, even with -y",
       [](const std::string& f) {
         std::ofstream((f + "/target.mkv")) << kEarlier;
         fs::create_symlink((f + "/target.mkv"), (f + "/link.mkv"));
         return (f + "/link.mkv");
       },
       {"-y"},
       "is a symbolic link",
       [&](const std::string& path) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
         EXPECT_EQ(Contents(path), kEarlier);
       }},
      {"a FIFO, without hanging",
       [](const std::string& f) {
         mkfifo((f + "/pipe.mkv").c_str(), 0644);
         return (f + "/pipe.mkv");
       },
       {"-y"},
       "is a FIFO",
       [](const std::string& path) { EXPECT_TRUE(fs::is_fifo(path)); }},
      {"a device",
       [](const std::string&) { return std::string("/dev/null"); },
       {"-y", "--format", "mkv"},
       "is a device",
       [](const std::string& path) { EXPECT_TRUE(fs::is_character_file(path)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = c.prepare(folder_);
    std::vector<std::string> arguments = {"--seconds", "2", "-o", output};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const Finished run = RunProgram(RecorderCommand(arguments), Path("run"), 20);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, kExitEnvironment) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    c.unchanged(output);
    EXPECT_FALSE(fs::exists(output + ".part"));
  }
}

TEST_F(OutputPath, ASecondRecorderOnTheSamePathIsRefused) {
  const std::string output = Path("shared.mkv");
  ChildProcess first(RecorderCommand({"--size", "320x240", "--seconds", "6", "-o", output}), Path("first"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(output + ".part") || fs::exists(output); }, 30));
  const Finished second =
      RunProgram(RecorderCommand({"--size", "320x240", "--seconds", "2", "-y", "-o", output}), Path("second"), 30);
  EXPECT_EQ(second.exitCode, kExitEnvironment) << second.err;
  EXPECT_NE(second.err.find("another recording is writing"), std::string::npos) << second.err;
  const Finished run = first.Wait(60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string duration =
      CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + output + "'");
  ASSERT_FALSE(duration.empty());
  EXPECT_GT(std::stod(duration), 5.0) << "the first recording is whole";
}

class KilledEarly : public RecorderTest, public testing::WithParamInterface<const char*> {};

TEST_P(KilledEarly, AKilledRecorderBeforeItsFirstMediaLeavesTheEarlierFile) {
  const std::string output = Path(std::string("take.") + GetParam());
  std::ofstream(output) << kEarlier;
  ChildProcess recorder(RecorderCommand({"--size", "320x240", "--seconds", "30", "-y", "-o", output}),
                        Path("recorder"));
  // The moment the new file is begun: under its temporary name, or (where
  // the header itself is published) at the path.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(output + ".part") || Contents(output) != kEarlier; }, 30));
  recorder.Signal(SIGKILL);
  recorder.Wait(10);
  if (Contents(output) != kEarlier) {
    EXPECT_GT(VideoPackets(output), 0) << "the path holds a file without media";
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, KilledEarly, testing::Values("mkv", "mp4"));

// The recorder stopped with exit 5 and the reason, and what was written reads.
void ExpectStoppedWithReadableFile(const Finished& run, const std::string& output, const std::string& reason) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << "killed by a signal";
  EXPECT_EQ(run.exitCode, kExitRecordingFailed) << run.err;
  EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("see the engine's log"), std::string::npos) << run.err;
  EXPECT_GT(VideoPackets(output), 0) << "what was written before the failure reads";
}

TEST_F(OutputPath, AFileSizeLimitStopsTheRecordingWithAReadableFile) {
  const std::string output = Path("limited.mkv");
  std::vector<std::string> command = {"/bin/sh", "-c", "ulimit -f 400 && exec \"$0\" \"$@\""};
  for (std::string& argument : RecorderCommand({"--seconds", "60", "-o", output})) command.push_back(argument);
  const Finished run = RunProgram(command, Path("run"), 90);
  ExpectStoppedWithReadableFile(run, output, "File too large");
}

// A 2 MB tmpfs, mounted only where the test runs as root and may mount,
// filled up to its last 256 KiB so that the recording meets its end soon.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder_);
    mounted_ = geteuid() == 0 && mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=2m") == 0;
    if (mounted_) {
      std::ofstream filler(folder_ + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      for (int i = 0; i < (2048 - 256) / 4; ++i) filler << block;
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(OutputPath, AFullDiskStopsTheRecordingWithAReadableFile) {
  SmallDisk disk(Path("disk"));
  if (!disk.Mounted())
    GTEST_SKIP() << "needs root and permission to mount a tmpfs; the file size limit test covers the path";
  const std::string output = Path("disk/full.mkv");
  const Finished run = RunProgram(RecorderCommand({"--seconds", "60", "-o", output}), Path("run"), 90);
  ExpectStoppedWithReadableFile(run, output, "No space left on device");
}

TEST_F(OutputPath, AStreamThatDoesNotRecordStopsTheRecording) {
  // A configuration without the audio encoder: the audio filter gets no encoder and writes nothing.
  std::ofstream(Path("Dll_Info_Config.xml")) << R"(<?xml version="1.0" encoding="utf-8"?>
<EncoderConfig>
  <Plugin file="C264Encoder.dll">
    <Encoder fourcc="C264"/>
  </Plugin>
</EncoderConfig>
)";
  const std::string output = Path("silent.mkv");
  const Finished run = RunProgram(RecorderCommand({"--size", "320x240", "--seconds", "60", "-o", output}), Path("run"),
                                  90, {{"KELVO_CONFIG_DIR", folder_}});
  ExpectStoppedWithReadableFile(run, output, "the audio stream is not recording");
}

TEST_F(OutputPath, WithoutAnOutputTheRecordingGetsATimeStampedName) {
  std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder_};
  for (std::string& argument : RecorderCommand({"--size", "320x240", "--seconds", "1", "--format", "mp4"}))
    command.push_back(argument);
  const Finished run = RunProgram(command, Path("run"), 60);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> recordings;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, std::regex(R"(kelvo-\d{8}-\d{6}\.mp4)"))) recordings.push_back(entry.path().string());
  }
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_GT(VideoPackets(recordings[0]), 0);
}

}  // namespace
}  // namespace kelvo::e2e
