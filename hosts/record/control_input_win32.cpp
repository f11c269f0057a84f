#include <windows.h>
#include <io.h>

#include <memory>
#include <mutex>
#include <thread>

#include "control_input.h"

namespace kelvo::record {

namespace {

// What a reader thread took from a pipe or file: a pipe cannot be polled
// everywhere (Wine's pipes from the POSIX side refuse PeekNamedPipe), so
// a thread blocks in ReadFile and leaves the bytes here.
struct Arrivals {
  std::mutex mutex;
  std::string bytes;
  bool ended = false;
};

// The thread holds its own copy of the pointer for as long as this runs.
void ReadUntilTheEnd(HANDLE handle, const std::shared_ptr<Arrivals>& arrivals) {
  for (;;) {
    char buffer[256];
    DWORD got = 0;
    const bool read = ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0;
    std::lock_guard<std::mutex> lock(arrivals->mutex);
    if (!read) {
      arrivals->ended = true;
      return;
    }
    arrivals->bytes.append(buffer, got);
  }
}

}  // namespace

// A console gives key events; a pipe or a file gives bytes through the reader thread.
struct ControlInput::Port {
  HANDLE handle;
  bool console;
  DWORD savedMode = 0;
  std::shared_ptr<Arrivals> arrivals;
};

std::unique_ptr<ControlInput> ControlInput::Open(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return nullptr;
  auto port = std::make_unique<Port>();
  port->handle = handle;
  port->console = GetConsoleMode(handle, &port->savedMode) != 0;
  const DWORD type = GetFileType(handle);
  if (port->console) {
    // Keys without Enter and without echo; Ctrl-C still reaches the handler.
    SetConsoleMode(handle, ENABLE_PROCESSED_INPUT);
  } else if (type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK) {
    port->arrivals = std::make_shared<Arrivals>();
    // It may stay blocked in ReadFile until the process ends; it holds
    // nothing but the handle and its own share of the arrivals.
    std::thread(ReadUntilTheEnd, handle, port->arrivals).detach();
  } else {
    return nullptr;
  }
  const bool console = port->console;
  return std::unique_ptr<ControlInput>(new ControlInput(std::move(port), console));
}

ControlInput::ControlInput(std::unique_ptr<Port> port, bool terminal)
    : port_(std::move(port)), terminal_(terminal), parser_(terminal) {}

ControlInput::~ControlInput() {
  if (port_->console) SetConsoleMode(port_->handle, port_->savedMode);
}

bool ControlInput::ReadAvailable(std::string* bytes) {
  if (port_->arrivals) {
    std::lock_guard<std::mutex> lock(port_->arrivals->mutex);
    bytes->swap(port_->arrivals->bytes);
    port_->arrivals->bytes.clear();
    return !port_->arrivals->ended || !bytes->empty();
  }
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(port_->handle, &waiting) && waiting > 0) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(port_->handle, &record, 1, &got) || got == 0) break;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (record.EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar > 0 && key.uChar.UnicodeChar < 0x80) {
      bytes->push_back(static_cast<char>(key.uChar.UnicodeChar));
    }
  }
  return true;
}

}  // namespace kelvo::record
