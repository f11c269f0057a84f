#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "desktop_duplication.h"
#include "host_ref.h"

namespace kelvo::host {

namespace {

std::string Failed(const char* step, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "Desktop Duplication: %s answered 0x%08lx", step,
                static_cast<unsigned long>(result));
  return text;
}

class DesktopDuplication final : public ScreenGrabber {
 public:
  DesktopDuplication(Ref<ID3D11Device> device, Ref<ID3D11DeviceContext> context, Ref<IDXGIOutput1> output,
                     Ref<IDXGIOutputDuplication> duplication, int width, int height)
      : device_(std::move(device)),
        context_(std::move(context)),
        output_(std::move(output)),
        duplication_(std::move(duplication)),
        width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}

  std::string Method() const override { return "DXGI Desktop Duplication"; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }

  const uint8_t* Grab() override {
    // A mode change, a secure desktop (UAC) or a switch of the session
    // loses the duplication: it is made again; the stream repeats the last
    // picture meanwhile.
    if (!duplication_ && FAILED(output_->DuplicateOutput(device_.Get(), duplication_.Put()))) return nullptr;
    DXGI_OUTDUPL_FRAME_INFO frame{};
    Ref<IDXGIResource> resource;
    const HRESULT result = duplication_->AcquireNextFrame(0, &frame, resource.Put());
    if (result == DXGI_ERROR_ACCESS_LOST) duplication_.Reset();
    // Nothing changed since the last frame: the copy already holds the screen.
    if (result == DXGI_ERROR_WAIT_TIMEOUT) return copied_ ? pixels_.data() : nullptr;
    if (FAILED(result)) return nullptr;
    const bool fresh = Copy(resource.As<ID3D11Texture2D>(__uuidof(ID3D11Texture2D)));
    duplication_->ReleaseFrame();
    copied_ = copied_ || fresh;
    return copied_ ? pixels_.data() : nullptr;
  }

 private:
  bool Copy(const Ref<ID3D11Texture2D>& texture) {
    if (!texture) return false;
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    // A desktop of another size (the mode changed) is not this stream's picture.
    if (description.Width != static_cast<UINT>(width_) || description.Height != static_cast<UINT>(height_))
      return false;
    if (!staging_) {
      description.Usage = D3D11_USAGE_STAGING;
      description.BindFlags = 0;
      description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
      description.MiscFlags = 0;
      if (FAILED(device_->CreateTexture2D(&description, nullptr, staging_.Put()))) return false;
    }
    context_->CopyResource(staging_.Get(), texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    const size_t row = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
      std::memcpy(
          pixels_.data() + row * static_cast<size_t>(y),
          static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(mapped.RowPitch) * static_cast<size_t>(y),
          row);
    }
    context_->Unmap(staging_.Get(), 0);
    return true;
  }

  Ref<ID3D11Device> device_;
  Ref<ID3D11DeviceContext> context_;
  Ref<IDXGIOutput1> output_;
  Ref<IDXGIOutputDuplication> duplication_;  // empty while lost
  Ref<ID3D11Texture2D> staging_;
  int width_;
  int height_;
  bool copied_ = false;
  std::vector<uint8_t> pixels_;
};

}  // namespace

std::unique_ptr<ScreenGrabber> OpenDesktopDuplication(std::string* why) {
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     device.Put(), nullptr, context.Put());
  if (FAILED(result)) {
    *why = Failed("D3D11CreateDevice", result);
    return nullptr;
  }
  const Ref<IDXGIDevice> dxgiDevice = device.As<IDXGIDevice>(__uuidof(IDXGIDevice));
  Ref<IDXGIAdapter> adapter;
  result = dxgiDevice ? dxgiDevice->GetAdapter(adapter.Put()) : E_NOINTERFACE;
  Ref<IDXGIOutput> output;
  if (SUCCEEDED(result)) result = adapter->EnumOutputs(0, output.Put());
  if (FAILED(result)) {
    *why = Failed("the adapter's first output", result);
    return nullptr;
  }
  Ref<IDXGIOutput1> output1 = output.As<IDXGIOutput1>(__uuidof(IDXGIOutput1));
  if (!output1) {
    *why = Failed("IDXGIOutput1", E_NOINTERFACE);
    return nullptr;
  }
  DXGI_OUTPUT_DESC description{};
  output1->GetDesc(&description);
  Ref<IDXGIOutputDuplication> duplication;
  result = output1->DuplicateOutput(device.Get(), duplication.Put());
  if (FAILED(result)) {
    *why = Failed("DuplicateOutput", result);
    return nullptr;
  }
  DXGI_OUTDUPL_DESC mode{};
  duplication->GetDesc(&mode);
  if (mode.ModeDesc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
    *why = "Desktop Duplication: the desktop is not in 32-bit B G R A";
    return nullptr;
  }
  const int width = description.DesktopCoordinates.right - description.DesktopCoordinates.left;
  const int height = description.DesktopCoordinates.bottom - description.DesktopCoordinates.top;
  return std::make_unique<DesktopDuplication>(std::move(device), std::move(context), std::move(output1),
                                              std::move(duplication), width, height);
}

}  // namespace kelvo::host
