// The length GStreamer's discoverer reports for a recording, as a desktop
// player shows it (the picture it shows is the test support's ShownFrame).
#pragma once

#include <filesystem>
#include <string>

namespace muxer_test {

// The length gst-discoverer-1.0 reports in seconds; negative when it
// reports none.
double DiscoveredDuration(const std::filesystem::path& file);

}  // namespace muxer_test
