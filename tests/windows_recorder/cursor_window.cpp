// cursor_window X1 Y1 X2 Y2 READY_FILE MOVE_FILE SECONDS: covers the screen
// with a green window whose cursor is a solid black 16x16 square (hot spot
// at its top left), puts the cursor at (X1, Y1) with SetCursorPos, writes
// READY_FILE, moves it to (X2, Y2) and types K once MOVE_FILE exists,
// and ends after SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 16;
const COLORREF kGreen = RGB(0x20, 0xC0, 0x40);

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(kGreen);
    RECT all;
    GetClientRect(window, &all);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Monochrome: AND 0 and XOR 0 everywhere is black.
HCURSOR BlackSquare() {
  const std::vector<BYTE> andMask(kSide * kSide / 8, 0x00);
  const std::vector<BYTE> xorMask(kSide * kSide / 8, 0x00);
  return CreateCursor(GetModuleHandleW(nullptr), 0, 0, kSide, kSide, andMask.data(), xorMask.data());
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void TypeKey(WORD virtualKey) {
  INPUT inputs[2]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof inputs[0]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: cursor_window X1 Y1 X2 Y2 READY_FILE MOVE_FILE SECONDS\n");
    return 2;
  }
  const int x1 = std::atoi(argv[1]), y1 = std::atoi(argv[2]);
  const int x2 = std::atoi(argv[3]), y2 = std::atoi(argv[4]);
  const DWORD milliseconds = static_cast<DWORD>(std::atof(argv[7]) * 1000);
  HCURSOR square = BlackSquare();
  if (!square) {
    std::fprintf(stderr, "cursor_window: no cursor (error %lu)\n", GetLastError());
    return 1;
  }
  WNDCLASSW type{};
  type.lpfnWndProc = OnMessage;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = square;
  type.lpszClassName = L"CursorWindow";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, type.lpszClassName, L"cursor", WS_POPUP | WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                type.hInstance, nullptr);
  if (!window) {
    std::fprintf(stderr, "cursor_window: no window (error %lu)\n", GetLastError());
    return 1;
  }
  SetForegroundWindow(window);
  UpdateWindow(window);
  SetCursorPos(x1, y1);
  Pump();
  SetCursor(square);
  GdiFlush();
  if (std::FILE* ready = std::fopen(argv[5], "w")) std::fclose(ready);
  bool moved = false;
  const DWORD end = GetTickCount() + milliseconds;
  while (GetTickCount() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Pump();
    if (!moved && Exists(argv[6])) {
      SetCursorPos(x2, y2);
      Pump();
      SetCursor(square);
      TypeKey('K');
      moved = true;
    }
  }
  DestroyWindow(window);
  DestroyCursor(square);
  return 0;
}
