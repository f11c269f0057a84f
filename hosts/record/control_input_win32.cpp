#include <windows.h>
#include <io.h>

#include "control_input.h"

namespace kelvo::record {

// A console gives key events; a pipe or a file gives bytes.
struct ControlInput::Port {
  HANDLE handle;
  bool console;
  bool pipe;
  DWORD savedMode = 0;
};

std::unique_ptr<ControlInput> ControlInput::Open(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return nullptr;
  auto port = std::make_unique<Port>();
  port->handle = handle;
  port->console = GetConsoleMode(handle, &port->savedMode) != 0;
  port->pipe = GetFileType(handle) == FILE_TYPE_PIPE;
  if (!port->console && !port->pipe && GetFileType(handle) != FILE_TYPE_DISK) return nullptr;
  // Keys without Enter and without echo; Ctrl-C still reaches the handler.
  if (port->console) SetConsoleMode(handle, ENABLE_PROCESSED_INPUT);
  const bool console = port->console;
  return std::unique_ptr<ControlInput>(new ControlInput(std::move(port), console));
}

ControlInput::ControlInput(std::unique_ptr<Port> port, bool terminal)
    : port_(std::move(port)), terminal_(terminal), parser_(terminal) {}

ControlInput::~ControlInput() {
  if (port_->console) SetConsoleMode(port_->handle, port_->savedMode);
}

bool ControlInput::ReadAvailable(std::string* bytes) {
  if (port_->console) {
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(port_->handle, &waiting) && waiting > 0) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputW(port_->handle, &record, 1, &got) || got == 0) break;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (record.EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar > 0 &&
          key.uChar.UnicodeChar < 0x80) {
        bytes->push_back(static_cast<char>(key.uChar.UnicodeChar));
      }
    }
    return true;
  }
  DWORD available = 0;
  if (port_->pipe && !PeekNamedPipe(port_->handle, nullptr, 0, nullptr, &available, nullptr)) return false;
  if (port_->pipe && available == 0) return true;
  char buffer[256];
  DWORD got = 0;
  const DWORD wanted = port_->pipe && available < sizeof buffer ? available : DWORD{sizeof buffer};
  if (!ReadFile(port_->handle, buffer, wanted, &got, nullptr) || got == 0) return false;
  bytes->assign(buffer, got);
  return true;
}

}  // namespace kelvo::record
