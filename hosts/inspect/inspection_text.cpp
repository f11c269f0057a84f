/*
 * Renders the same pair of reports either as indented text for a reader or as one line of JSON for
 * a program. The text form rounds its figures, picks its wording by stream type and leaves out
 * what does not apply, while the JSON form writes a fixed set of keys for each stream. Both build
 * their result from the reports alone and leave printing to the caller.
 */
#include "inspection_text.h"

#include <nlohmann/json.hpp>

#include "formatted_text.h"

namespace kelvo::inspect {

namespace {

// Intervals are held in seconds and shown in milliseconds, so 0.04 prints as 40.000 ms.
std::string Regularity(const IntervalStats& s) {
  // The inner Formatted result is a temporary that lives until this whole statement ends, so its
  // c_str() stays valid during the outer call.
  return Formatted(
      "    time stamps: interval median %.3f ms, p99 deviation %.3f ms, max %.3f ms, late %lld, gaps %lld%s\n",
      s.medianInterval * 1e3, s.p99Deviation * 1e3, s.maxInterval * 1e3, static_cast<long long>(s.lateIntervals),
      static_cast<long long>(s.gaps),
      s.nonIncreasing ? Formatted(", %lld not increasing", static_cast<long long>(s.nonIncreasing)).c_str()
                      : ", strictly increasing");
}

// Each branch ends its own line, because the encoder and time-stamp lines are appended after it
// whatever the type.
std::string StreamText(const StreamReport& s) {
  std::string text = Formatted("  #%d %s %s", s.index, s.type.c_str(), s.codec.c_str());
  if (s.type == "video") {
    // The rate comes from the median interval, not from count over duration, so a few long gaps
    // hardly move it: 0.04 s gives 25.00 fps. A median of zero gives 0.00 instead of a division by
    // zero.
    const double rate = s.stats.medianInterval > 0 ? 1.0 / s.stats.medianInterval : 0.0;
    text += Formatted(" %dx%d: %lld frames (%lld key), %.3f s, %.2f fps\n", s.width, s.height,
                      static_cast<long long>(s.stats.count), static_cast<long long>(s.keyframes), s.duration, rate);
  } else if (s.type == "audio") {
    text += Formatted(" %d Hz %d ch: %lld packets, %.3f s\n", s.sampleRate, s.channels,
                      static_cast<long long>(s.stats.count), s.duration);
  } else {
    text += Formatted(": %lld packets, %.3f s\n", static_cast<long long>(s.stats.count), s.duration);
  }
  if (!s.encoderSettings.empty()) text += Formatted("    encoder: %s\n", s.encoderSettings.c_str());
  return text + Regularity(s.stats);
}

// Shared by streams and sidecar kinds, so both carry the same keys; times stay in seconds,
// unrounded.
nlohmann::json StatsJson(const IntervalStats& s) {
  return {{"count", s.count},
          {"first", s.first},
          {"last", s.last},
          {"interval_median", s.medianInterval},
          {"p99_deviation", s.p99Deviation},
          {"max_interval", s.maxInterval},
          {"late", s.lateIntervals},
          {"gaps", s.gaps},
          {"non_increasing", s.nonIncreasing}};
}

}  // namespace

std::string InspectionText(const MediaReport& media, const SidecarReport& sidecar) {
  // An error replaces the whole text report, sidecar part included; the JSON report instead
  // carries the error as a field beside the others.
  if (!media.error.empty()) return media.error + "\n";
  // 1048576 is the bytes in one MiB, so 5242880 bytes print as 5.00 MiB.
  std::string text = Formatted("%s: %s, %.2f MiB%s\n", media.path.c_str(), media.container.c_str(),
                               media.fileBytes / 1048576.0, media.truncated ? ", cut short" : "");
  for (const StreamReport& stream : media.streams) text += StreamText(stream);
  if (!sidecar.present) return text;
  text += Formatted("  data %s:\n", sidecar.path.c_str());
  for (const auto& [kind, stats] : sidecar.byKind) {
    text += Formatted("    %s: %lld items, %.3f s to %.3f s\n", kind.c_str(), static_cast<long long>(stats.count),
                      stats.first, stats.last);
  }
  if (sidecar.malformedLines)
    text += Formatted("    %lld unreadable lines\n", static_cast<long long>(sidecar.malformedLines));
  return text;
}

std::string InspectionJson(const MediaReport& media, const SidecarReport& sidecar) {
  nlohmann::json root = {{"path", media.path},
                         {"error", media.error},
                         {"container", media.container},
                         {"bytes", media.fileBytes},
                         {"truncated", media.truncated}};
  // Created before the loop so that a recording without streams still has "streams" as an empty
  // array, not a missing key.
  root["streams"] = nlohmann::json::array();
  for (const StreamReport& s : media.streams) {
    root["streams"].push_back({{"index", s.index},
                               {"type", s.type},
                               {"codec", s.codec},
                               {"width", s.width},
                               {"height", s.height},
                               {"sample_rate", s.sampleRate},
                               {"channels", s.channels},
                               {"duration", s.duration},
                               {"keyframes", s.keyframes},
                               {"encoder", s.encoderSettings},
                               {"stats", StatsJson(s.stats)}});
  }
  // Likewise an empty object when there are no kinds, so a reader can rely on "data" being there.
  root["data"] = nlohmann::json::object();
  for (const auto& [kind, stats] : sidecar.byKind) root["data"][kind] = StatsJson(stats);
  // dump() without an indent keeps the document on one line, and the newline ends it.
  return root.dump() + "\n";
}

}  // namespace kelvo::inspect
