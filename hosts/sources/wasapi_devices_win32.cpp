/*
 * Finds WASAPI endpoints and describes them as text. Both public lookups start from a fresh device
 * enumerator, so COM must already be initialised on the calling thread. A default or loopback
 * request goes straight to the system's default endpoint; other text is matched against the list
 * of active capture devices, whose ids then open the device. Failures come back as an empty result
 * with the reason in the error string.
 */
#include "wasapi_devices_win32.h"

#include <propvarutil.h>

#include <cstdio>
#include <memory>

#include "wide_text_win32.h"

namespace kelvo::host {

using Microsoft::WRL::ComPtr;

namespace {

// The endpoint's friendly name; the import libraries do not define the key.
constexpr PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}},
                                       14};

// GetId allocates its string with the COM task allocator, so it must be released with
// CoTaskMemFree and not delete.
struct CoTaskText {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

ComPtr<IMMDeviceEnumerator> Enumerator(std::string* error) {
  ComPtr<IMMDeviceEnumerator> enumerator;
  const HRESULT result =
      CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(enumerator.GetAddressOf()));
  if (FAILED(result)) *error = "the system offers no audio devices (WASAPI: " + ResultText(result) + ")";
  return enumerator;
}

std::string IdOf(IMMDevice* device) {
  wchar_t* raw = nullptr;
  if (FAILED(device->GetId(&raw))) return {};
  const std::unique_ptr<wchar_t, CoTaskText> id(raw);
  return Utf8FromWide(id.get());
}

std::string FriendlyNameOf(IMMDevice* device) {
  ComPtr<IPropertyStore> properties;
  if (FAILED(device->OpenPropertyStore(STGM_READ, properties.GetAddressOf()))) return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  std::string name;
  // A property the device lacks can still be a success, with an empty variant, so the type is
  // checked before the string is read.
  if (SUCCEEDED(properties->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR) {
    name = Utf8FromWide(value.pwszVal);
  }
  // Frees the string inside the variant; name already holds its own UTF-8 copy.
  PropVariantClear(&value);
  return name;
}

std::string DefaultId(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
  ComPtr<IMMDevice> device;
  if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.GetAddressOf()))) return {};
  return IdOf(device.Get());
}

}  // namespace

bool NamesLoopback(const std::string& which) { return which == "monitor" || which == "loopback"; }

std::string ResultText(long result) {
  char text[16];
  // Ten characters and the terminator fit in 16: E_FAIL gives "0x80004005".
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

std::vector<WasapiDevice> ListCaptureDevices(std::string* error) {
  ComPtr<IMMDeviceEnumerator> enumerator = Enumerator(error);
  if (!enumerator) return {};
  ComPtr<IMMDeviceCollection> collection;
  const HRESULT result = enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.GetAddressOf());
  if (FAILED(result)) {
    *error = "the capture devices cannot be listed (" + ResultText(result) + ")";
    return {};
  }
  const std::string defaultId = DefaultId(enumerator.Get(), eCapture);
  UINT count = 0;
  // If this fails, count stays 0 and the empty list is reported below.
  collection->GetCount(&count);
  std::vector<WasapiDevice> devices;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(collection->Item(i, device.GetAddressOf()))) continue;
    WasapiDevice entry;
    entry.id = IdOf(device.Get());
    entry.name = FriendlyNameOf(device.Get());
    // Without the first test, a device whose id could not be read would equal a default id that is
    // empty too, and be marked as default.
    entry.isDefault = !entry.id.empty() && entry.id == defaultId;
    devices.push_back(std::move(entry));
  }
  if (devices.empty()) *error = "the system offers no active capture device";
  return devices;
}

std::string CaptureDeviceListing(const std::vector<WasapiDevice>& devices) {
  if (devices.empty()) return "the system offers no active capture device\n";
  std::string text;
  for (const WasapiDevice& device : devices) {
    text += "\"" + device.name + "\"  " + device.id;
    if (device.isDefault) text += "  (default: --audio default)";
    text += "\n";
  }
  return text + "--audio takes a device's name or id; --audio monitor records what the default output plays.\n";
}

ComPtr<IMMDevice> FindAudioDevice(const std::string& which, std::string* name, std::string* error) {
  ComPtr<IMMDeviceEnumerator> enumerator = Enumerator(error);
  if (!enumerator) return {};
  ComPtr<IMMDevice> device;
  // These words are taken before the list is searched, so a device whose friendly name is one of
  // them can be reached only by its id.
  if (which == "default" || NamesLoopback(which)) {
    const bool render = NamesLoopback(which);
    const HRESULT result =
        enumerator->GetDefaultAudioEndpoint(render ? eRender : eCapture, eConsole, device.GetAddressOf());
    if (FAILED(result)) {
      *error = std::string("the system has no default ") + (render ? "output" : "capture") + " device (" +
               ResultText(result) + ")";
      return {};
    }
    *name = FriendlyNameOf(device.Get());
    return device;
  }
  std::string listError;
  for (const WasapiDevice& candidate : ListCaptureDevices(&listError)) {
    // The first match wins: of two devices sharing a friendly name, the second is reached only by
    // its id. Outputs are not in this list.
    if (candidate.id != which && candidate.name != which) continue;
    // A device that vanished since the listing ends the search with the same message as an unknown
    // name.
    if (FAILED(enumerator->GetDevice(WideFromUtf8(candidate.id).c_str(), device.GetAddressOf()))) break;
    *name = candidate.name;
    return device;
  }
  *error = "no active capture device is named or has the id '" + which + "'";
  return {};
}

}  // namespace kelvo::host
