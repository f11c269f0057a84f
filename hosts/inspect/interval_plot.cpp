/*
 * Turns the media and sidecar reports into one PNG of stacked panels, one for each media stream
 * and one for each kind of sidecar item that has times. PlotIntervals gathers the times in
 * seconds, sorts them and finds the end of the time axis; DrawPanel then takes the differences and
 * draws them into its own strip of the picture. The vertical scale is worked out for each panel,
 * while the horizontal one is shared, so that the same moment lines up from panel to panel.
 */
#include "interval_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace kelvo::inspect {

namespace {

constexpr int kWidth = 1000;
constexpr int kPanelHeight = 220;
constexpr double kLeft = 70, kRight = 20, kTop = 30, kBottom = 35;

struct Series {
  std::string title;
  std::vector<double> times;  // seconds, sorted
};

struct Colour {
  double r, g, b;
};
constexpr Colour kColours[] = {{0.12, 0.47, 0.71}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17},
                               {0.58, 0.40, 0.74}, {1.0, 0.5, 0.05},   {0.55, 0.34, 0.29}};

// Needs a positive range because of the logarithm; both axes pass at least 1. The step is the
// first of 1, 2, 5 or 10 times a power of ten that reaches a fifth of the range: 46 gives 9.2,
// hence 10, with grid lines at 0, 10, 20, 30 and 40.
double NiceStep(double range) {
  const double raw = range / 5.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= step * magnitude) return step * magnitude;
  }
  return 10.0 * magnitude;
}

void Text(cairo_t* cr, double x, double y, const std::string& text, double size = 11.0) {
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

void DrawPanel(cairo_t* cr, const Series& series, double top, double tEnd, const Colour& colour) {
  const double plotWidth = kWidth - kLeft - kRight;
  const double plotHeight = kPanelHeight - kTop - kBottom;
  std::vector<double> intervals;
  for (size_t i = 1; i < series.times.size(); ++i) intervals.push_back((series.times[i] - series.times[i - 1]) * 1e3);
  // Leaves 15 % of headroom above the longest interval: 40 ms gives an axis up to 46 ms.
  double yMax = intervals.empty() ? 1.0 : *std::max_element(intervals.begin(), intervals.end()) * 1.15;
  // Equal time stamps alone would give a maximum of 0, by which py would then divide.
  yMax = std::max(yMax, 1.0);
  const auto px = [&](double t) { return kLeft + plotWidth * (t / tEnd); };
  // cairo's y grows downwards, so 0 ms lands on the bottom edge of the frame and yMax on the top.
  const auto py = [&](double ms) { return top + kTop + plotHeight * (1.0 - ms / yMax); };

  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, kLeft, top + kTop - 10, series.title, 13.0);
  // Grid and axis labels.
  cairo_set_line_width(cr, 1.0);
  char label[32];
  for (double ms = 0; ms <= yMax; ms += NiceStep(yMax)) {
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_move_to(cr, kLeft, py(ms));
    cairo_line_to(cr, kLeft + plotWidth, py(ms));
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    std::snprintf(label, sizeof label, "%g ms", ms);
    Text(cr, 8, py(ms) + 4, label, 10.0);
  }
  for (double t = 0; t <= tEnd; t += NiceStep(tEnd)) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    std::snprintf(label, sizeof label, "%g s", t);
    Text(cr, px(t) - 8, top + kPanelHeight - kBottom + 15, label, 10.0);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, kLeft, top + kTop, plotWidth, plotHeight);
  cairo_stroke(cr);
  // The intervals, each drawn at the time of its second time stamp.
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_set_line_width(cr, 1.5);
  for (size_t i = 0; i < intervals.size(); ++i) {
    const double x = px(series.times[i + 1]), y = py(intervals[i]);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_stroke(cr);
  // The dots make a lone interval visible, for which the line has only a starting point. Each fill
  // also clears the path; otherwise cairo_arc would join the next dot to this one.
  for (size_t i = 0; i < intervals.size(); ++i) {
    cairo_arc(cr, px(series.times[i + 1]), py(intervals[i]), 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

}  // namespace

bool PlotIntervals(const MediaReport& media, const SidecarReport& sidecar, const std::string& pngPath,
                   std::string* error) {
  std::vector<Series> series;
  for (const StreamReport& stream : media.streams) {
    // Sorted as a copy: the report keeps packet order, in which differences could be negative.
    std::vector<double> times = stream.times;
    std::sort(times.begin(), times.end());
    series.push_back(
        {"#" + std::to_string(stream.index) + " " + stream.type + " " + stream.codec + ": interval between time stamps",
         times});
  }
  std::map<std::string, std::vector<double>> dataTimes;
  for (const DataItem& item : sidecar.items) {
    if (item.time100ns) dataTimes[item.kind].push_back(static_cast<double>(*item.time100ns) / 1e7);
  }
  for (auto& [kind, times] : dataTimes) {
    std::sort(times.begin(), times.end());
    series.push_back({"data " + kind + ": interval between items", times});
  }
  if (series.empty()) {
    *error = "nothing to plot: the file has no streams";
    return false;
  }
  // Starting at one second keeps px from dividing by zero when no series has a later time.
  double tEnd = 1.0;
  for (const Series& s : series) {
    if (!s.times.empty()) tEnd = std::max(tEnd, s.times.back());
  }
  const int height = kPanelHeight * static_cast<int>(series.size());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (size_t i = 0; i < series.size(); ++i) {
    DrawPanel(cr, series[i], static_cast<double>(i) * kPanelHeight, tEnd, kColours[i % std::size(kColours)]);
  }
  cairo_destroy(cr);
  // A surface that could not be created carries its error status to this call, so creation needs
  // no check of its own.
  const cairo_status_t status = cairo_surface_write_to_png(surface, pngPath.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + pngPath + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace kelvo::inspect
