#include "wasapi_audio_stream_win32.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "com_apartment_win32.h"
#include "wasapi_devices_win32.h"

namespace kelvo::host {

using Microsoft::WRL::ComPtr;

namespace {

// The shared-mode buffer the device fills between two drains: ample for a
// late wake-up, small enough that the capture time of its oldest frame
// stays close to its arrival.
constexpr REFERENCE_TIME kBufferDuration100ns = 1'000'000;  // 100 ms
// A wake-up without an event still drains: loopback streams may never signal.
constexpr DWORD kWaitMs = 10;
// A capture device in shared mode delivers packets (of silence, too) while
// it runs; one that has given none for this long is gone, whether or not
// the system says so (Wine's, when its audio server ends, goes quiet).
constexpr auto kSilentDeviceLimit = std::chrono::seconds(2);
// A reported capture time older than this is not believed: the arrival, less the packet's length, stands in.
constexpr uint64_t kLongestAgeNs = 1'000'000'000;

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

uint64_t PerformanceCounter100ns() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const auto ticks = static_cast<uint64_t>(count.QuadPart);
  const auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 10'000'000 + ticks % perSecond * 10'000'000 / perSecond;
}

// Why the device cannot capture; a system without loopback answers "wrong
// endpoint type" at the first step that needs a capture endpoint.
std::string OpenFailure(HRESULT result, bool loopback, const std::string& name) {
  if (loopback && result == AUDCLNT_E_WRONG_ENDPOINT_TYPE) {
    return "the audio system refuses loopback capture of '" + name +
           "' (wrong endpoint type): desktop audio cannot be recorded this way here; record the output's monitor "
           "as a capture device by name instead";
  }
  if (result == AUDCLNT_E_UNSUPPORTED_FORMAT) {
    return "the device '" + name + "' takes no 16-bit PCM capture (" + ResultText(result) + ")";
  }
  return "the device '" + name + "' cannot capture (" + ResultText(result) + ")";
}

}  // namespace

struct WasapiAudioStream::Session {
  ComPtr<IAudioClient> client;
  ComPtr<IAudioCaptureClient> capture;
  std::unique_ptr<void, HandleCloser> bufferReady;
};

Ref<WasapiAudioStream> WasapiAudioStream::Open(const WasapiAudioSettings& settings, std::string* error, ClockFn clock) {
  Ref<WasapiAudioStream> stream = Ref<WasapiAudioStream>::Adopt(new WasapiAudioStream(settings, std::move(clock)));
  std::promise<std::string> opened;
  std::future<std::string> outcome = opened.get_future();
  stream->thread_ = std::jthread(
      [me = stream.Get(), opened = std::move(opened)](const std::stop_token& stop) mutable { me->Run(stop, opened); });
  const std::string why = outcome.get();
  if (!why.empty()) {
    *error = why;
    return {};
  }
  return stream;
}

WasapiAudioStream::WasapiAudioStream(const WasapiAudioSettings& settings, ClockFn clock)
    : PcmDeviceStream(settings.sampleRate, settings.channels, settings.packetFrames),
      settings_(settings),
      clock_(std::move(clock)) {}

WasapiAudioStream::~WasapiAudioStream() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

bool WasapiAudioStream::OpenSession(Session& session, std::string* error) {
  ComPtr<IMMDevice> device = FindAudioDevice(settings_.device, &deviceName_, error);
  if (!device) return false;
  const bool loopback = NamesLoopback(settings_.device);
  HRESULT result = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                    reinterpret_cast<void**>(session.client.GetAddressOf()));
  if (FAILED(result)) {
    *error = "the device '" + deviceName_ + "' offers no audio client (" + ResultText(result) + ")";
    return false;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(settings_.channels);
  format.nSamplesPerSec = static_cast<DWORD>(settings_.sampleRate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * sizeof(int16_t));
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  // The shared-mode engine converts from its mix format (often 32-bit float
  // at another rate) to ours; without these flags it refuses any format but its own.
  DWORD flags =
      AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
  if (loopback) flags |= AUDCLNT_STREAMFLAGS_LOOPBACK;
  result = session.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration100ns, 0, &format, nullptr);
  if (FAILED(result)) {
    *error = OpenFailure(result, loopback, deviceName_);
    return false;
  }
  session.bufferReady.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!session.bufferReady || FAILED(result = session.client->SetEventHandle(session.bufferReady.get())) ||
      FAILED(result = session.client->GetService(__uuidof(IAudioCaptureClient),
                                                 reinterpret_cast<void**>(session.capture.GetAddressOf()))) ||
      FAILED(result = session.client->Start())) {
    *error = OpenFailure(result, loopback, deviceName_);
    return false;
  }
  return true;
}

void WasapiAudioStream::Run(const std::stop_token& stop, std::promise<std::string>& opened) {
  ComApartment com;
  Session session;
  std::string error;
  if (!OpenSession(session, &error)) {
    opened.set_value(error);
    return;
  }
  opened.set_value({});
  // Loopback gives no packets while nothing plays.
  const bool mayGoQuiet = NamesLoopback(settings_.device);
  auto lastPacket = std::chrono::steady_clock::now();
  int64_t captured = 0;
  bool delivering = true;
  while (!stop.stop_requested()) {
    WaitForSingleObject(session.bufferReady.get(), kWaitMs);
    if (!delivering) continue;
    const HRESULT result = Drain(session);
    if (SUCCEEDED(result)) {
      const auto now = std::chrono::steady_clock::now();
      if (Queue().CapturedFrames() != captured) {
        captured = Queue().CapturedFrames();
        lastPacket = now;
      } else if (!mayGoQuiet && now - lastPacket >= kSilentDeviceLimit) {
        delivering = false;
        Queue().MarkLost("the device '" + deviceName_ + "' has delivered nothing for 2 s");
      }
      continue;
    }
    delivering = false;
    Queue().MarkLost(result == AUDCLNT_E_DEVICE_INVALIDATED
                         ? "the device '" + deviceName_ + "' went away"
                         : "capture from '" + deviceName_ + "' failed (" + ResultText(result) + ")");
  }
  session.client->Stop();
}

long WasapiAudioStream::Drain(Session& session) {
  UINT32 ready = 0;
  HRESULT result = S_OK;
  while (SUCCEEDED(result = session.capture->GetNextPacketSize(&ready)) && ready > 0) {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 devicePosition = 0;
    UINT64 qpcPosition = 0;
    result = session.capture->GetBuffer(&data, &frames, &flags, &devicePosition, &qpcPosition);
    if (result == AUDCLNT_S_BUFFER_EMPTY) return S_OK;
    if (FAILED(result)) return result;
    const uint64_t capturedNs = CaptureTimeNs(qpcPosition, frames);
    // Frames the device dropped before this packet stay on the time line as silence.
    if (haveDevicePosition_ && (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) &&
        devicePosition > nextDevicePosition_) {
      const auto lost = std::min<uint64_t>(devicePosition - nextDevicePosition_, settings_.sampleRate);
      Queue().Push(nullptr, static_cast<int64_t>(lost), capturedNs - lost * 1'000'000'000 / settings_.sampleRate);
    }
    haveDevicePosition_ = true;
    nextDevicePosition_ = devicePosition + frames;
    const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
    Queue().Push(silent ? nullptr : reinterpret_cast<const int16_t*>(data), frames, capturedNs);
    result = session.capture->ReleaseBuffer(frames);
    if (FAILED(result)) return result;
  }
  return result;
}

uint64_t PacketAgeNs(uint64_t counterNow100ns, uint64_t qpcPosition100ns, uint32_t frames, int sampleRate) {
  const uint64_t spanNs = static_cast<uint64_t>(frames) * 1'000'000'000 / static_cast<uint64_t>(sampleRate);
  if (qpcPosition100ns == 0 || qpcPosition100ns > counterNow100ns) return spanNs;
  const uint64_t reportedNs = (counterNow100ns - qpcPosition100ns) * 100;
  if (reportedNs > kLongestAgeNs) return spanNs;
  return std::max(reportedNs, spanNs);
}

// The engine's clock at the moment the packet's first frame was captured.
uint64_t WasapiAudioStream::CaptureTimeNs(uint64_t qpcPosition100ns, uint32_t frames) const {
  const uint64_t now = clock_();
  const uint64_t ageNs = PacketAgeNs(PerformanceCounter100ns(), qpcPosition100ns, frames, settings_.sampleRate);
  return now - std::min(now, ageNs);
}

}  // namespace kelvo::host
