// The recorder's own muxer, made as the engine would make it: the
// component library ObjBroker.dll (libObjBroker.so) from this program's directory, its
// export QvCreateInstance, the muxer factory's SetOutput and CreateMuxer.
// Holding the muxer lets the recorder poll its IMuxerStatus.
#pragma once

#include <cstdint>
#include <string>

#include "host_ref.h"
#include "kelvo/kelvo.h"
#include "record_options.h"

namespace kelvo::record {

// Empty with a reason when the library, its export or the muxer is missing.
host::Ref<IMuxer> CreateOwnMuxer(int32_t muxerType, const std::u16string& path, std::string* error);

// Hands the muxer the limits of a split recording (none: nothing to do);
// false with a reason when it takes none.
bool SetSegmentLimits(IMuxer* muxer, const RecordOptions& options, std::string* error);

}  // namespace kelvo::record
