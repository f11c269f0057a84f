// The inspection as a person reads it, and as one JSON object for scripts.
#pragma once

#include <string>

#include "media_inspection.h"
#include "sidecar_inspection.h"

namespace kelvo::inspect {

std::string InspectionText(const MediaReport& media, const SidecarReport& sidecar);
std::string InspectionJson(const MediaReport& media, const SidecarReport& sidecar);

}  // namespace kelvo::inspect
