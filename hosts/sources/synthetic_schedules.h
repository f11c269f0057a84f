// The demo's scripted data streams: typing "kelvo demo " over and over
// (a key goes down every 400 ms and up 120 ms later, from 0.5 s on), and a
// numbered marker every period of recording time, from one period on.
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
  explicit SyntheticMarkerSchedule(int64_t period100ns = 10000000) : period_(period100ns) {}
  int64_t NextTime100ns() const override;
  std::string TakeNext() override;

 private:
  int64_t period_;
  int64_t next_ = 1;
};

}  // namespace kelvo::host
