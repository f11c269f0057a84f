// The audio endpoints that WASAPI offers: the active capture devices for a
// listing and for choosing one by its friendly name or its endpoint id,
// and the default capture or render device. Callers hold a ComApartment
// (com_apartment_win32.h) on their thread.
#pragma once

#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace kelvo::host {

struct WasapiDevice {
  std::string id;    // the endpoint id
  std::string name;  // the friendly name
  bool isDefault = false;
};

// The active capture devices, the default one marked; empty with the reason when none can be read.
std::vector<WasapiDevice> ListCaptureDevices(std::string* error);
// What a listing of capture devices prints: one a line, with what to pass to choose it.
std::string CaptureDeviceListing(const std::vector<WasapiDevice>& devices);

// Desktop audio: "monitor" (the name the other platforms use) or "loopback".
bool NamesLoopback(const std::string& which);

// "default": the default capture device; desktop audio: the default render
// device (its output is what gets recorded); else the active capture device
// with that endpoint id or friendly name. Null with the reason.
Microsoft::WRL::ComPtr<IMMDevice> FindAudioDevice(const std::string& which, std::string* name, std::string* error);

// A COM result as text for messages: "0x88890004".
std::string ResultText(long result);

}  // namespace kelvo::host
