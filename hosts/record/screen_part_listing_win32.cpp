/*
 * Answers both listing requests with a message naming the option that was given and a usage exit
 * status; out stays untouched.
 */
#include "screen_part_listing.h"

#include "exit_codes.h"

namespace kelvo::record {

int ListScreenParts(ScreenParts parts, const std::string&, std::FILE*, std::FILE* err) {
  std::fprintf(err, "kelvo-record: %s: this Windows build records the whole screen or a --crop of it\n",
               parts == ScreenParts::kMonitors ? "--list-monitors" : "--list-windows");
  return kExitUsage;
}

}  // namespace kelvo::record
