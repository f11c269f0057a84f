// --list-audio: the audio devices that --audio takes on this platform.
#pragma once

#include <cstdio>

namespace kelvo::record {

// The exit status.
int ListAudioSources(std::FILE* out, std::FILE* err);

}  // namespace kelvo::record
