// kelvo-record: records test-pattern or X11 video, sine audio, cursor,
// keystrokes and markers through the engine into a file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "audio_listing.h"
#include "exit_codes.h"
#include "inspection_text.h"
#include "live_destination.h"
#include "output_check.h"
#include "pulse_connection.h"
#include "randr_monitors.h"
#include "record_options.h"
#include "recording_session.h"
#include "stop_signal.h"
#include "x11_display.h"
#include "x11_windows.h"

namespace {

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

int ListAudio() {
  std::string error;
  const auto connection = kelvo::host::PulseConnection::Connect("kelvo-record", &error);
  if (!connection) {
    std::fprintf(stderr, "kelvo-record: %s\n", error.c_str());
    return kelvo::record::kExitEnvironment;
  }
  std::fputs(kelvo::record::AudioListing(connection->Sources()).c_str(), stdout);
  return kelvo::record::kExitOk;
}

// --list-monitors and --list-windows: what --monitor and --window take.
int ListScreenParts(const std::string& displayName, bool monitors) {
  std::string error;
  const auto display = kelvo::host::X11Display::Open(displayName, &error);
  if (display && monitors) {
    const auto listed = kelvo::host::ListMonitors(display->Connection(), display->Root(), &error);
    if (!listed.empty()) {
      std::fputs(kelvo::host::MonitorListing(listed).c_str(), stdout);
      return kelvo::record::kExitOk;
    }
  } else if (display) {
    std::fputs(kelvo::host::WindowListing(kelvo::host::ListWindows(display->Connection(), display->Root())).c_str(),
               stdout);
    return kelvo::record::kExitOk;
  }
  std::fprintf(stderr, "kelvo-record: %s\n", error.c_str());
  return kelvo::record::kExitEnvironment;
}

// The engine's log goes where the user said, or next to the recording
// (whose path is already absolute).
std::string ChooseLogPath(const std::string& output) {
  const char* configured = std::getenv("KELVO_LOG");
  if (configured && *configured) return configured;
  const std::string path = output + ".log";
  setenv("KELVO_LOG", path.c_str(), 1);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  using kelvo::record::ParsedCommandLine;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = kelvo::record::ParseCommandLine(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp:
      std::fputs(kelvo::record::UsageText(), stdout);
      return kelvo::record::kExitOk;
    case ParsedCommandLine::Action::kInspect:
      return Inspect(parsed.inspectPath);
    case ParsedCommandLine::Action::kListAudio:
      return ListAudio();
    case ParsedCommandLine::Action::kListMonitors:
    case ParsedCommandLine::Action::kListWindows:
      return ListScreenParts(parsed.options.display, parsed.action == ParsedCommandLine::Action::kListMonitors);
    case ParsedCommandLine::Action::kError:
      std::fprintf(stderr, "kelvo-record: %s\nTry 'kelvo-record --help'.\n", parsed.error.c_str());
      return kelvo::record::kExitUsage;
    case ParsedCommandLine::Action::kRecord:
      break;
  }
  kelvo::record::MakeLocalPathsAbsolute(parsed.options);
  const std::string logPath = ChooseLogPath(kelvo::record::LogBase(parsed.options));
  kelvo::record::InstallSignalHandlers();
  kelvo::record::RecordingSession session(parsed.options, logPath, stderr, stdout);
  return session.Run();
}
