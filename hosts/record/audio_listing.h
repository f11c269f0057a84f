// What --list-audio prints: one PulseAudio source a line, with the names
// --audio takes, the default input and the monitors marked.
#pragma once

#include <string>
#include <vector>

#include "pulse_connection.h"

namespace kelvo::record {

std::string AudioListing(const std::vector<host::PulseSource>& sources);

}  // namespace kelvo::record
