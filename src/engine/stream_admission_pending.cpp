// Stand-in while the filters and sources are not in the tree.
#include "engine/kelvo_ex.h"
#include "platform/log_service.h"

namespace kelvo::engine {

HRESULT CKelvoEx::AddCaptureStream(IUnknown* stream, const CaptureSettings*) noexcept {
  platform::Log(KELVO_TEXT("[CKelvoEx]AddCaptureStream"));
  if (!stream) {
    platform::Log(KELVO_TEXT("[CKelvoEx]Error!!!pCaptureStream is null!!"));
    return E_FAIL;
  }
  platform::Log(KELVO_TEXT("[CKelvoEx]Error!!!stream admission is not available in this build!!"));
  return E_NOTIMPL;
}

}  // namespace kelvo::engine
