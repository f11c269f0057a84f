// The capture settings records kelvo-record hands to AddCaptureStream.
#pragma once

#include <memory>

#include "kelvo/encoder_request.h"
#include "kelvo/records.h"
#include "record_options.h"

namespace kelvo::record {

// Video: the encoder selection code ('C264', 'HWEC', 'VT64' for --push,
// 'UREG' for --passthrough), the output size (-1: the source's or the
// crop's), the frame rate and the crop rectangle.
std::unique_ptr<CaptureSettings> VideoSettings(const RecordOptions& options);
// What the video head carries to a software encoder from offset 40.
SoftwareEncoderRequest EncoderRequest(const RecordOptions& options);
// Audio: the audio encoder; the engine takes rate and channels from the stream.
std::unique_ptr<CaptureSettings> AudioSettings(const RecordOptions& options);
// Data streams ('keyb', 'mark', 'mice'): stream type 0 and the kind.
std::unique_ptr<CaptureSettings> DataSettings(uint32_t kind);

}  // namespace kelvo::record
