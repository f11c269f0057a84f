#include "status_line.h"

namespace kelvo::record {

std::string LateFramesText(int64_t lateFrames, double maxLateMs) {
  char text[64];
  std::snprintf(text, sizeof text, "late %lld (max %.1f ms)", static_cast<long long>(lateFrames), maxLateMs);
  return text;
}

namespace {

// m:ss.s below an hour, h:mm:ss beyond.
std::string ClockText(double seconds) {
  char text[32];
  const auto whole = static_cast<long long>(seconds);
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%04.1f", whole / 60, seconds - static_cast<double>(whole / 60 * 60));
  }
  return text;
}

}  // namespace

std::string FormatStatus(const StatusFigures& f) {
  std::string text = f.paused ? "paused    " : "recording ";
  text += ClockText(f.recordedSeconds);
  // The wall clock only once a pause made it differ.
  if (f.elapsedSeconds - f.recordedSeconds >= 0.05) text += " (" + ClockText(f.elapsedSeconds) + ")";
  char rest[160];
  std::snprintf(rest, sizeof rest, "  frames %lld  %s  %.1f MiB", static_cast<long long>(f.frames),
                LateFramesText(f.lateFrames, f.maxLateMs).c_str(), f.fileBytes / 1048576.0);
  text += rest;
  // A line that wraps on an 80-column terminal is redrawn as a new line each time.
  if (text.size() > kStatusColumns) text.resize(kStatusColumns);
  return text;
}

StatusLine::StatusLine(std::FILE* out, bool terminal, bool quiet, double plainIntervalSeconds)
    : out_(out), terminal_(terminal), quiet_(quiet), interval_(terminal ? 0.25 : plainIntervalSeconds) {
  // Plain lines begin after the first interval; a terminal shows the line at once.
  if (!terminal) lastShown_ = 0.0;
}

void StatusLine::Update(const StatusFigures& figures) {
  if (quiet_ || figures.elapsedSeconds - lastShown_ < interval_) return;
  lastShown_ = figures.elapsedSeconds;
  if (terminal_) {
    std::fprintf(out_, "\r\033[K%s", FormatStatus(figures).c_str());
    lineShown_ = true;
  } else {
    std::fprintf(out_, "%s\n", FormatStatus(figures).c_str());
  }
  std::fflush(out_);
}

void StatusLine::Note(const std::string& message) {
  if (quiet_) return;
  Finish();
  std::fprintf(out_, "%s\n", message.c_str());
  std::fflush(out_);
}

void StatusLine::Finish() {
  if (lineShown_) std::fprintf(out_, "\r\033[K");
  lineShown_ = false;
  std::fflush(out_);
}

}  // namespace kelvo::record
