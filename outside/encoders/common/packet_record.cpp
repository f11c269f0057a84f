/*
 * Resets a sample record and points it at the caller's bytes without copying them, so those bytes
 * must outlive the record's use.
 */
#include "packet_record.h"

#include <cstring>

#include "kelvo/identifiers.h"

namespace kelvo::encoders {

void SetPacket(SampleRecord& record, int32_t mediaType, uint8_t* payload, int32_t length) noexcept {
  std::memset(&record, 0, sizeof(record));
  record.mediaType = mediaType;
  record.data.payload = payload;
  record.data.length = length;
  record.presentationTime = kTimeNotSet;
  record.decodeTime = kTimeNotSet;
}

}  // namespace kelvo::encoders
