#include "audio_device_listing.h"

#include "exit_codes.h"

namespace kelvo::record {

int ListAudioSources(std::FILE*, std::FILE* err) {
  std::fputs("kelvo-record: --list-audio: this Windows build records no audio device; --audio takes sine or none\n",
             err);
  return kExitUsage;
}

}  // namespace kelvo::record
