// The demo's scripted data streams: typing "kelvo demo " over and over
// (a key goes down every 400 ms and up 120 ms later, from 0.5 s on), and a
// numbered marker every second of recording time, from 1 s on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data_item_stream.h"

namespace kelvo::host {

class SyntheticKeySchedule final : public ItemSchedule {
 public:
  int64_t NextTime100ns() const override;
  std::string TakeNext() override;

 private:
  int64_t index_ = 0;  // even: a key goes down, odd: it comes up
};

class SyntheticMarkerSchedule final : public ItemSchedule {
 public:
  int64_t NextTime100ns() const override;
  std::string TakeNext() override;

 private:
  int64_t next_ = 1;
};

}  // namespace kelvo::host
