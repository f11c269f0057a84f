#include "status_line.h"

namespace kelvo::record {

std::string LateFramesText(int64_t lateFrames, double maxLateMs) {
  char text[64];
  std::snprintf(text, sizeof text, "late %lld (max %.1f ms)", static_cast<long long>(lateFrames), maxLateMs);
  return text;
}

std::string FormatStatus(const StatusFigures& f) {
  const double megabits = f.recordedSeconds >= 0.5 ? f.fileBytes * 8.0 / f.recordedSeconds / 1e6 : 0.0;
  char text[200];
  std::snprintf(text, sizeof text, "%s %6.1f s  recorded %6.1f s  frames %6lld  %s  %.2f Mbit/s  %.1f MiB",
                f.paused ? "paused " : "recording", f.elapsedSeconds, f.recordedSeconds,
                static_cast<long long>(f.frames), LateFramesText(f.lateFrames, f.maxLateMs).c_str(), megabits,
                f.fileBytes / 1048576.0);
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
