/*
 * Plays the host's side of a capture stream, with its answers taken from an Options record.
 * QueryInterface offers the control, property and push interfaces only when their switches are on,
 * and Init and GetInfo can be made to fail. Control and RegisterHandler record what they were
 * given in order of arrival, for the test to read after the call.
 */
#include "journal_host_stream.h"

#include <cstring>

namespace kelvo::testing {

namespace {
template <typename Interface>
HRESULT Answer(Interface* part, void** out) {
  *out = part;
  part->AddRef();
  return S_OK;
}
}  // namespace

HRESULT JournalHostStream::QueryInterface(REFIID iid, void** out) noexcept {
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_ICaptureStreamEx)) return Answer<ICaptureStreamEx>(this, out);
  if (options_.hasControl && SameGuid(iid, IID_ICaptureStreamControl)) return Answer<ICaptureStreamControl>(this, out);
  if (options_.hasProperty && SameGuid(iid, IID_ICaptureStreamProperty)) {
    return Answer<ICaptureStreamProperty>(this, out);
  }
  if (options_.hasPush && SameGuid(iid, IID_IFramePushSource)) return Answer<IFramePushSource>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT JournalHostStream::Init() noexcept {
  ++initCalls;
  return options_.initResult;
}

HRESULT JournalHostStream::GetInfo(StreamInfo* info) noexcept {
  // The record is filled in even when infoResult is a failure, so a caller has to go by the result
  // and not by the contents.
  info->streamType = options_.streamType;
  info->fourcc = options_.fourcc;
  info->width = options_.width;
  info->height = options_.height;
  info->referenceWidth = options_.width;
  info->referenceHeight = options_.height;
  return options_.infoResult;
}

HRESULT JournalHostStream::Control(uint32_t command, void* data) noexcept {
  ControlCall call{command};
  call.data = data;
  // The payload is copied during the call because data may point at a local of the caller. Its
  // type depends on the command, and any other command, or null data, leaves these fields at their
  // defaults.
  if (command == control::kPixelFormat && data) std::memcpy(&call.fourcc, data, sizeof call.fourcc);
  if (command == control::kFrameRate && data) std::memcpy(&call.frameRate, data, sizeof call.frameRate);
  if (command == control::kCaptureRect && data) std::memcpy(&call.rect, data, sizeof call.rect);
  controls.push_back(call);
  return S_OK;
}

std::vector<uint32_t> JournalHostStream::Commands() const {
  std::vector<uint32_t> commands;
  for (const ControlCall& call : controls) commands.push_back(call.command);
  return commands;
}

HRESULT JournalHostStream::GetProperty(uint32_t, StreamProperty* buffer) noexcept {
  buffer->streamId = options_.streamId;
  return S_OK;
}

HRESULT JournalHostStream::RegisterHandler(ICaptureStreamPushFrameHandler* handler) noexcept {
  registrations.push_back(handler);
  return S_OK;
}

}  // namespace kelvo::testing
