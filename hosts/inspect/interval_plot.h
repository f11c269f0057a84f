// A picture of a recording's time-stamp regularity: for every stream, the
// interval between consecutive time stamps (milliseconds) over the time of
// the recording (seconds), one panel per stream, drawn with cairo.
#pragma once

#include <string>

#include "media_inspection.h"
#include "sidecar_inspection.h"

namespace kelvo::inspect {

// False with a reason when the PNG cannot be written.
bool PlotIntervals(const MediaReport& media, const SidecarReport& sidecar, const std::string& pngPath,
                   std::string* error);

}  // namespace kelvo::inspect
