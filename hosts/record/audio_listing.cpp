/*
 * Builds the listing text in one pass, adding the optional parts of a line only where a source has
 * them. No sources gives a single sentence instead, without the closing hint about monitors.
 */
#include "audio_listing.h"

namespace kelvo::record {

std::string AudioListing(const std::vector<host::PulseSource>& sources) {
  if (sources.empty()) return "the PulseAudio server offers no sources\n";
  std::string text;
  for (const host::PulseSource& source : sources) {
    text += source.name;
    if (!source.description.empty()) text += "  \"" + source.description + "\"";
    if (source.isDefault) text += "  (default: --audio default)";
    if (!source.monitorOf.empty()) text += "  (what " + source.monitorOf + " plays)";
    text += "\n";
  }
  return text + "--audio monitor records the default output's monitor.\n";
}

}  // namespace kelvo::record
