// colour_window LEFT TOP WIDTH HEIGHT RRGGBB SECONDS READY_FILE: shows a
// borderless, topmost window filled with one colour, writes READY_FILE
// once it has been painted, and keeps it up for SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A global because the window procedure has no parameter for it; main sets it before creating the
// window, so the first paint already uses it.
COLORREF colour = RGB(0, 0, 0);

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Nonzero reports the background as erased; WM_PAINT fills the whole client area anyway.
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint also clears the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all;
    GetClientRect(window, &all);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: colour_window LEFT TOP WIDTH HEIGHT RRGGBB SECONDS READY_FILE\n");
    return 2;
  }
  const int left = std::atoi(argv[1]), top = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const unsigned long rgb = std::strtoul(argv[5], nullptr, 16);
  // The argument has red in its highest byte but a COLORREF has it in the lowest, so the parts are
  // split out: FF8000 becomes RGB(255, 128, 0).
  colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  const DWORD milliseconds = static_cast<DWORD>(std::atof(argv[6]) * 1000);

  WNDCLASSW type{};
  type.lpfnWndProc = OnMessage;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"ColourWindow";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, type.lpszClassName, L"colour", WS_POPUP | WS_VISIBLE, left, top, width,
                                height, nullptr, nullptr, type.hInstance, nullptr);
  if (!window) {
    std::fprintf(stderr, "colour_window: no window (error %lu)\n", GetLastError());
    return 1;
  }
  // UpdateWindow has WM_PAINT handled before it returns and GdiFlush sends off batched drawing, so
  // both must come before the ready file is created.
  UpdateWindow(window);
  GdiFlush();
  if (std::FILE* ready = std::fopen(argv[7], "w")) std::fclose(ready);
  const DWORD end = GetTickCount() + milliseconds;
  while (GetTickCount() < end) {
    // Waits for a message but at most 50 ms, so the end time is still checked when none arrive.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DestroyWindow(window);
  return 0;
}
