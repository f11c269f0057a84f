#include "interval_plot.h"

namespace kelvo::inspect {

// The plot is drawn with cairo, which the Windows build does not carry.
bool PlotIntervals(const MediaReport&, const SidecarReport&, const std::string&, std::string* error) {
  *error = "--plot is not available on Windows (the plot is drawn with cairo); plot on Linux";
  return false;
}

}  // namespace kelvo::inspect
