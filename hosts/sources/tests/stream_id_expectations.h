// What every host stream's GetProperty must do: answer the stream id
// property with its id, refuse any other property without touching the
// buffer, and refuse a missing buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kelvo/kelvo.h"

namespace kelvo::host {

inline void ExpectAnswersOnlyTheStreamId(ICaptureStreamProperty& stream, int32_t id) {
  StreamProperty property{};
  property.streamId = -1;
  EXPECT_EQ(stream.GetProperty(kPropertyStreamId, &property), S_OK);
  EXPECT_EQ(property.streamId, id);
  property.streamId = -1;
  EXPECT_EQ(stream.GetProperty(kPropertyStreamId + 1, &property), E_FAIL);
  EXPECT_EQ(property.streamId, -1) << "another property leaves the buffer alone";
  EXPECT_EQ(stream.GetProperty(kPropertyStreamId, nullptr), E_POINTER);
}

}  // namespace kelvo::host
