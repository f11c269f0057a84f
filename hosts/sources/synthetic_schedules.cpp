/*
 * Computes when each scripted key event or marker is due and builds its payload, from a counter
 * alone: NextTime100ns reads the counter and TakeNext advances it, so the time has to be read
 * before the item is taken.
 */
#include "synthetic_schedules.h"

#include <string_view>

#include "data_payloads.h"

namespace kelvo::host {

namespace {
constexpr std::string_view kTyped = "kelvo demo ";
constexpr int64_t kFirstKey = 5000000;   // 0.5 s
constexpr int64_t kKeyPeriod = 4000000;  // 0.4 s
constexpr int64_t kKeyHold = 1200000;    // 0.12 s
}  // namespace

int64_t SyntheticKeySchedule::NextTime100ns() const {
  // Index 3, the second key's release, gives 5000000 + 4000000 + 1200000 = 10200000, or 1.02 s.
  return kFirstKey + (index_ / 2) * kKeyPeriod + (index_ % 2) * kKeyHold;
}

std::string SyntheticKeySchedule::TakeNext() {
  const char c = kTyped[static_cast<size_t>((index_ / 2) % static_cast<int64_t>(kTyped.size()))];
  KeyEvent event;
  event.down = index_ % 2 == 0;
  event.keysym = static_cast<uint32_t>(static_cast<unsigned char>(c));
  event.key = KeysymName(event.keysym);
  ++index_;
  return KeyPayload(event);
}

int64_t SyntheticMarkerSchedule::NextTime100ns() const { return next_ * period_; }

std::string SyntheticMarkerSchedule::TakeNext() {
  const int64_t number = next_++;
  return MarkerPayload(number, "marker " + std::to_string(number));
}

}  // namespace kelvo::host
