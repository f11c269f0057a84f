/*
 * Prints the WASAPI capture devices. An empty list is a failure only when a reason came with it;
 * otherwise the listing is still printed.
 */
#include "audio_device_listing.h"

#include "com_apartment_win32.h"
#include "exit_codes.h"
#include "wasapi_devices_win32.h"

namespace kelvo::record {

int ListAudioSources(std::FILE* out, std::FILE* err) {
  // Declared before the device list, so it is destroyed after it.
  host::ComApartment com;
  std::string error;
  const std::vector<host::WasapiDevice> devices = host::ListCaptureDevices(&error);
  if (devices.empty() && !error.empty()) {
    std::fprintf(err, "kelvo-record: %s\n", error.c_str());
    return kExitEnvironment;
  }
  std::fputs(host::CaptureDeviceListing(devices).c_str(), out);
  return kExitOk;
}

}  // namespace kelvo::record
