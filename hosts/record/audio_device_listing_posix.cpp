/*
 * Prints the PulseAudio sources over a connection that lasts for this one call. A failed
 * connection puts its reason on err and returns the environment status.
 */
#include "audio_device_listing.h"

#include "audio_listing.h"
#include "exit_codes.h"
#include "pulse_connection.h"

namespace kelvo::record {

int ListAudioSources(std::FILE* out, std::FILE* err) {
  std::string error;
  const auto connection = host::PulseConnection::Connect("kelvo-record", &error);
  if (!connection) {
    std::fprintf(err, "kelvo-record: %s\n", error.c_str());
    return kExitEnvironment;
  }
  std::fputs(AudioListing(connection->Sources()).c_str(), out);
  return kExitOk;
}

}  // namespace kelvo::record
