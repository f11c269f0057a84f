// kelvo-inspect FILE [--plot OUT.png] [--json]: streams, durations, frame
// counts and time-stamp regularity of a recording and its data sidecar.
#include <cstdio>
#include <string>
#include <string_view>

#include <vector>

#include "inspection_text.h"
#include "interval_plot.h"
#include "program_arguments.h"

// Returns 2 for a bad command line, 1 when the recording cannot be inspected or the plot cannot be
// made, and 0 otherwise, --help included.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kelvo::inspect::ProgramArguments(argc, argv);
  std::string file, plot;
  bool json = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // As the last argument, --plot has no value to take; it fails this test and, starting with a
    // dash, ends in the error branch.
    if (argument == "--plot" && i + 1 < arguments.size()) {
      plot = arguments[++i];
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--help" || argument == "-h") {
      std::printf("Usage: kelvo-inspect FILE [--plot OUT.png] [--json]\n");
      // Only the first plain argument is the file; a second one finds it set and is rejected
      // below.
      return 0;
    } else if (file.empty() && !argument.starts_with("-")) {
      file = argument;
    } else {
      std::fprintf(stderr,
                   "kelvo-inspect: unexpected argument '%s'\nUsage: kelvo-inspect FILE [--plot OUT.png] [--json]\n",
                   arguments[i].c_str());
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "Usage: kelvo-inspect FILE [--plot OUT.png] [--json]\n");
    return 2;
  }
  const kelvo::inspect::MediaReport media = kelvo::inspect::InspectMedia(file);
  const kelvo::inspect::SidecarReport sidecar = kelvo::inspect::InspectSidecar(kelvo::inspect::SidecarPathFor(file));
  // Checked before anything is printed, so a failed inspection leaves stdout empty and the error
  // goes to stderr alone.
  if (!media.error.empty()) {
    std::fprintf(stderr, "kelvo-inspect: %s\n", media.error.c_str());
    return 1;
  }
  const std::string text = json ? InspectionJson(media, sidecar) : InspectionText(media, sidecar);
  std::fputs(text.c_str(), stdout);
  // The report is already on stdout here, so a failed plot changes the exit code but does not
  // withhold the report.
  if (!plot.empty()) {
    std::string error;
    if (!kelvo::inspect::PlotIntervals(media, sidecar, plot, &error)) {
      std::fprintf(stderr, "kelvo-inspect: %s\n", error.c_str());
      return 1;
    }
    // Left out with --json, so that stdout holds nothing but the JSON document.
    if (!json) std::printf("plot: %s\n", plot.c_str());
  }
  return 0;
}
