// One line of the data sidecar "<output path>.data.jsonl": a JSON object per
// data sample, readable with any JSON reader (jq, Python's json).
//
//   stream      muxer stream number (AddStream order, from 0)
//   kind        the stream's FOURCC as text ("mice", "keyb", "mark"); the
//               engine registers keystroke and marker streams with settings
//               that name none, so for those a stream id of 'keyb' or 'mark'
//               names it; else "data"
//   stream_id   the id set through IMuxerStreamProperty (0 when none)
//   time_100ns  presentation time in 100-ns units (null when not set)
//   seconds     the same in seconds, exact to 7 decimals (null when not set)
//   length      payload length in bytes as the sample gives it
//   base64      the payload bytes (for "mice" only the 44-byte record)
//   text        the payload as text, only when it is printable UTF-8
//   cursor      "mice" samples of at least 44 bytes, decoded:
//               x, y (int32 at bytes 0 and 4: the cursor state),
//               event (int32 at 8, 0 = none), visible (int32 at 12, non-zero),
//               shape: null, or {fields: the four int32 at 16..28,
//               byte_count: int32 at 32, base64: the shape bytes read from
//               the address at 36, or null when byte_count is implausible}
#pragma once

#include <cstdint>
#include <string>

#include "kelvo/records.h"

namespace broker::mux {

struct DataStreamLabel {
  int index = 0;
  uint32_t fourcc = 0;
  int32_t streamId = 0;
};

inline constexpr size_t kCursorRecordSize = 44;
// Shapes beyond this are not followed (a cursor image is a few KiB).
inline constexpr int32_t kMaxCursorShapeBytes = 16 * 1024 * 1024;

// The line without its line break.
std::string DataSampleLine(const DataStreamLabel& label, const kelvo::SampleRecord& sample);

// The "kind" of the stream's lines, as above.
std::string DataKind(const DataStreamLabel& label);
// "mice" for 'mice', "data" for 0, "0x%08x" for codes that are not text.
std::string FourccKind(uint32_t fourcc);

}  // namespace broker::mux
