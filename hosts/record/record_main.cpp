// kelvo-record: records test-pattern or screen video, sine audio, cursor,
// keystrokes and markers through the engine into a file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "audio_device_listing.h"
#include "exit_codes.h"
#include "host_system.h"
#include "inspection_text.h"
#include "live_destination.h"
#include "output_check.h"
#include "program_arguments.h"
#include "record_options.h"
#include "recording_session.h"
#include "screen_part_listing.h"
#include "stop_signal.h"

namespace {

// The return value becomes the exit status: 1 when the media cannot be read, else 0. Only the
// media's own error decides this; what the sidecar holds goes into the printed text.
int Inspect(const std::string& path) {
  const kelvo::inspect::MediaReport media = kelvo::inspect::InspectMedia(path);
  if (!media.error.empty()) {
    std::fprintf(stderr, "kelvo-record: %s\n", media.error.c_str());
    return 1;
  }
  std::fputs(InspectionText(media, kelvo::inspect::InspectSidecar(kelvo::inspect::SidecarPathFor(path))).c_str(),
             stdout);
  return 0;
}

// The engine's log goes where the user said, or next to the recording
// (whose path is already absolute).
std::string ChooseLogPath(const std::string& output) {
  const char* configured = std::getenv("KELVO_LOG");
  // An empty KELVO_LOG counts as unset.
  if (configured && *configured) return configured;
  std::string path = output + ".log";
  // Exported so that code reading KELVO_LOG later in this process finds the same path that the
  // session is given.
  kelvo::record::SetEnvironment("KELVO_LOG", path);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  using kelvo::record::ParsedCommandLine;
  const std::vector<std::string> utf8 = kelvo::inspect::ProgramArguments(argc, argv);
  // These are views into utf8, which therefore has to outlive the parsing; the options keep
  // strings of their own.
  const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
  ParsedCommandLine parsed = kelvo::record::ParseCommandLine(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp:
      std::fputs(kelvo::record::UsageText(), stdout);
      return kelvo::record::kExitOk;
    case ParsedCommandLine::Action::kInspect:
      return Inspect(parsed.inspectPath);
    case ParsedCommandLine::Action::kListAudio:
      return kelvo::record::ListAudioSources(stdout, stderr);
    case ParsedCommandLine::Action::kListMonitors:
    case ParsedCommandLine::Action::kListWindows:
      // The display is passed on because --display may stand before or after the list option.
      return kelvo::record::ListScreenParts(parsed.action == ParsedCommandLine::Action::kListMonitors
                                                ? kelvo::record::ScreenParts::kMonitors
                                                : kelvo::record::ScreenParts::kWindows,
                                            parsed.options.display, stdout, stderr);
    case ParsedCommandLine::Action::kError:
      std::fprintf(stderr, "kelvo-record: %s\nTry 'kelvo-record --help'.\n", parsed.error.c_str());
      return kelvo::record::kExitUsage;
    case ParsedCommandLine::Action::kRecord:
      break;
  }
  // Has to come before LogBase, which derives the log's name from these paths; "take.mkv" would
  // otherwise give a relative log path.
  kelvo::record::MakeLocalPathsAbsolute(parsed.options);
  const std::string logPath = ChooseLogPath(kelvo::record::LogBase(parsed.options));
  // Installed before the session exists, so that a stop signal during start-up already reaches the
  // handlers.
  kelvo::record::InstallSignalHandlers();
  kelvo::record::RecordingSession session(parsed.options, logPath, stderr, stdout);
  // The session's result is the exit status of the program.
  return session.Run();
}
