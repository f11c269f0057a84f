// kelvo-record fails clearly: a bad argument, a missing display, an
// unwritable output, an encoder that the configuration does not offer and
// an engine that refuses the recording each give
// their own exit status and a message that says what to do, with the
// engine's log named where the engine is the one that refused.
#include <sys/stat.h>

#include <filesystem>

#include "recorder_fixture.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;

class RecorderErrors : public RecorderTest {};

TEST_F(RecorderErrors, EachFailureHasItsExitStatusAndMessage) {
  fs::create_directories(Path("a-directory"));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"bad argument", {"--rate", "fast", "-o", Path("a.mkv")}, {}, 2, "--rate: 'fast' is not a number"},
      {"unknown container", {"-o", Path("a.avi")}, {}, 2, "use .mkv, .mp4 or .ts"},
      {"missing display",
       {"--video", "x11", "--display", ":97", "--seconds", "1", "-o", Path("a.mkv")},
       {},
       3,
       "cannot open X display :97"},
      {"no display at all",
       {"--video", "x11", "--seconds", "1", "-o", Path("a.mkv")},
       {{"DISPLAY", ""}},
       3,
       "DISPLAY is not set"},
      {"output folder missing", {"--seconds", "1", "-o", Path("no/such/folder/a.mkv")}, {}, 3, "cannot write"},
      {"output is a folder", {"--seconds", "1", "--format", "mkv", "-o", Path("a-directory")}, {}, 3, "is a directory"},
      {"unreadable pass-through file",
       {"--passthrough", Path("none.h264"), "--seconds", "1", "-o", Path("a.mkv")},
       {},
       3,
       "cannot read"},
      {"an encoder that no plug-in offers",
       {"--encoder", "HEVC", "--seconds", "1", "-o", Path("a.mkv")},
       {},
       2,
       "--encoder HEVC: no configured plug-in offers this video encoder"},
      {"encoder codes are not case-blind",
       {"--encoder", "c264", "--seconds", "1", "-o", Path("a.mkv")},
       {},
       2,
       "Dll_Info_Config.xml offers N264, I264, E264, CAMF, IXBX, AAVC, C264"},
      {"a path that is not UTF-8", {"--seconds", "1", "-o", Path("a\xff.mkv")}, {}, 2, "is not valid UTF-8"},
      {"parts too short",
       {"--segment-time", "0.2", "--seconds", "1", "-o", Path("a.mkv")},
       {},
       2,
       "--segment-time: from 0.5 to 86400 seconds"},
      {"parts too small",
       {"--segment-size", "0", "--seconds", "1", "-o", Path("a.mkv")},
       {},
       2,
       "--segment-size: from 0.1 to 1000000 megabytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished run = RunProgram(RecorderCommand(c.arguments), Path("run"), 60, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Path("a.mkv")));
    EXPECT_FALSE(fs::exists(Path("a\xff.mkv")));
    EXPECT_FALSE(fs::exists(Path("a\xef\xbf\xbd.mkv"))) << "written under a name with U+FFFD";
  }
}

// A path longer than the engine takes (1023 characters) is refused by the
// engine itself: exit 4, and the message names the engine's log, which exists.
TEST_F(RecorderErrors, AnEngineThatRefusesNamesItsLog) {
  std::string folder = folder_;
  while (folder.size() < 1100) {
    folder += "/" + std::string(200, 'd');
    fs::create_directories(folder);
  }
  const std::string output = folder + "/a.mkv";
  const Finished run = Record({"--seconds", "1", "-o", output});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  const std::string marker = "see the engine's log: ";
  const size_t at = run.err.find(marker);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string log = run.err.substr(at + marker.size(), run.err.find('\n', at) - at - marker.size());
  EXPECT_EQ(log, output + ".log");
  EXPECT_TRUE(fs::exists(log));
  EXPECT_GT(fs::file_size(log), 0u);
}

TEST_F(RecorderErrors, HelpListsEveryOption) {
  const Finished run = Record({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option :
       {"--video", "--video-format", "--audio", "--keys", "--markers", "--push", "--passthrough", "--format",
        "--encoder", "--seconds", "--pause-at", "--resume-at", "--quiet", "--segment-time", "--segment-size"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace kelvo::e2e
