// The Windows cursor and keystroke sources: virtual keys get the 'keyb'
// payload's keysyms and names; cursor pictures (with alpha, and the
// monochrome AND/XOR kind) become premultiplied B G R A with their hot
// spot; on a live desktop the cursor feed publishes the position that
// SetCursorPos set, the shape of the cursor in use and the buttons that
// SendInput pressed, and the keyboard hook turns SendInput's keys into
// 'keyb' items.
#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cursor_shape_win32.h"
#include "cursor_stream.h"
#include "data_item_stream.h"
#include "recording_clock.h"
#include "win32_cursor_feed_win32.h"
#include "win32_key_feed_win32.h"

namespace kelvo::host {
namespace {

// The table covers letters, digits, named keys, punctuation and a key without a name. A letter's
// virtual key is its capital, so 'K' (75) gives keysym 'k' (107), while the keycode stays 75. 0xE9
// shows the fallback: keysym 0 and a name built from the code in hex.
TEST(KeyEventOfVirtualKey, KeysymsAndNames) {
  struct Case {
    uint32_t virtualKey;
    uint32_t keysym;
    const char* name;
  };
  const Case cases[] = {{'K', 'k', "k"},
                        {'7', '7', "7"},
                        {VK_SPACE, 0x20, "space"},
                        {VK_RETURN, 0xFF0D, "Return"},
                        {VK_LSHIFT, 0xFFE1, "Shift_L"},
                        {VK_RCONTROL, 0xFFE4, "Control_R"},
                        {VK_F5, 0xFFC2, "F5"},
                        {VK_DELETE, 0xFFFF, "Delete"},
                        {VK_OEM_COMMA, ',', ","},
                        {0xE9, 0, "vk_0xe9"}};
  for (const Case& c : cases) {
    const KeyEvent event = KeyEventOfVirtualKey(c.virtualKey, false);
    EXPECT_EQ(event.keysym, c.keysym) << c.name;
    EXPECT_EQ(event.key, c.name);
    EXPECT_EQ(event.keycode, c.virtualKey) << c.name;
    EXPECT_FALSE(event.down);
  }
  EXPECT_EQ(KeyPayload(KeyEventOfVirtualKey('K', true)),
            R"({"event":"down","key":"k","keysym":107,"keycode":75,"origin":"win32"})");
}

// HCURSOR and HICON are one type in the Windows headers, so this deleter fits handles from both
// CreateIconIndirect and CreateCursor. unique_ptr skips it for a null handle, which lets the tests
// check for failed creation first.
struct CursorDeleter {
  void operator()(HICON cursor) const { DestroyIcon(cursor); }
};
using OwnedCursor = std::unique_ptr<std::remove_pointer_t<HICON>, CursorDeleter>;

// A 4x2 cursor with alpha, hot spot (3, 1): opaque red, half-transparent
// white, fully transparent green, then opaque blue and black.
OwnedCursor AlphaCursor() {
  // Each word reads 0xAARRGGBB, which little-endian memory holds as B G R A: 0xFFFF0000 is stored
  // as 00 00 FF FF. The colours are not yet premultiplied; doing that is the reader's part.
  const uint32_t argb[8] = {0xFFFF0000, 0x80FFFFFF, 0x0000FF00, 0xFF0000FF,
                            0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = 4;
  // A negative height makes the bitmap top-down, so argb[0] is the top left pixel. With +2 the two
  // rows would change places.
  header.bV5Height = -2;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_RGB;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  // The section's memory belongs to the bitmap: bits stays valid only until DeleteObject(colour),
  // and is never freed by itself.
  HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  std::memcpy(bits, argb, sizeof argb);
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
  // FALSE makes this a cursor and not an icon; for an icon Windows ignores the given hot spot and
  // uses the centre.
  ICONINFO info{FALSE, 3, 1, mask, colour};
  OwnedCursor cursor(CreateIconIndirect(&info));
  // CreateIconIndirect copies both bitmaps, so the originals are still owned here and must be
  // deleted, whether or not it succeeded.
  DeleteObject(mask);
  DeleteObject(colour);
  return cursor;
}

// Rows are taken as tightly packed, four bytes a pixel: in a shape 4 wide, (0, 1) starts at byte
// (1 * 4 + 0) * 4 = 16. Nothing checks the range, so x and y must lie inside the shape.
std::array<uint8_t, 4> PixelAt(const CursorShape& shape, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * shape.width + x) * 4;
  return {shape.bgra[at], shape.bgra[at + 1], shape.bgra[at + 2], shape.bgra[at + 3]};
}

TEST(ReadCursorShape, AlphaCursorIsPremultiplied) {
  OwnedCursor cursor = AlphaCursor();
  ASSERT_TRUE(cursor);
  const std::optional<CursorShape> shape = ReadCursorShape(cursor.get());
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->width, 4);
  EXPECT_EQ(shape->height, 2);
  EXPECT_EQ(shape->hotspotX, 3);
  EXPECT_EQ(shape->hotspotY, 1);
  // 32 bytes means no padding between rows, which PixelAt relies on.
  ASSERT_EQ(shape->bgra.size(), 4u * 2 * 4);
  using P = std::array<uint8_t, 4>;
  EXPECT_EQ(PixelAt(*shape, 0, 0), (P{0, 0, 255, 255})) << "opaque red";
  // Each colour channel is scaled by alpha: 255 * 128 / 255 = 128.
  EXPECT_EQ(PixelAt(*shape, 1, 0), (P{128, 128, 128, 128})) << "half-transparent white, premultiplied";
  // The source pixel has green 255 under alpha 0; premultiplying must clear it.
  EXPECT_EQ(PixelAt(*shape, 2, 0), (P{0, 0, 0, 0})) << "transparent";
  EXPECT_EQ(PixelAt(*shape, 3, 0), (P{255, 0, 0, 255})) << "opaque blue";
  EXPECT_EQ(PixelAt(*shape, 0, 1), (P{0, 0, 0, 255})) << "second row";
}

TEST(ReadCursorShape, MonochromeCursorTakesItsTransparencyFromTheMask) {
  // 16x2 (a row of a monochrome plane is 16 bits): AND row then XOR row.
  // Pixel 0: AND 0 XOR 0 black; 1: AND 0 XOR 1 white; 2: AND 1 XOR 0
  // transparent; 3: AND 1 XOR 1 inverting, drawn black; the rest transparent.
  const uint8_t andPlane[4] = {0x3F, 0xFF, 0xFF, 0xFF};
  // The highest bit is the leftmost pixel. 0x50 is 0101 0000, so XOR is set for pixels 1 and 3;
  // 0x3F in the AND plane is 0011 1111, clear for pixels 0 and 1 alone.
  const uint8_t xorPlane[4] = {0x50, 0x00, 0x00, 0x00};
  OwnedCursor cursor(CreateCursor(GetModuleHandleW(nullptr), 2, 1, 16, 2, andPlane, xorPlane));
  ASSERT_TRUE(cursor);
  const std::optional<CursorShape> shape = ReadCursorShape(cursor.get());
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->width, 16);
  // Windows hands out a monochrome cursor's planes stacked in one mask bitmap of double height, so
  // the 4 rows there must be reported as 2.
  EXPECT_EQ(shape->height, 2);
  EXPECT_EQ(shape->hotspotX, 2);
  EXPECT_EQ(shape->hotspotY, 1);
  using P = std::array<uint8_t, 4>;
  EXPECT_EQ(PixelAt(*shape, 0, 0), (P{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*shape, 1, 0), (P{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(*shape, 2, 0), (P{0, 0, 0, 0}));
  EXPECT_EQ(PixelAt(*shape, 3, 0), (P{0, 0, 0, 255}));
  // The second row is AND 1, XOR 0 throughout; a reader that took the wrong row or plane would
  // show something opaque here.
  EXPECT_EQ(PixelAt(*shape, 8, 1), (P{0, 0, 0, 0}));
}

// Cursor samples until one passes the check, for a bounded time.
std::optional<CursorPayload> WaitForCursor(CursorStream& stream,
                                           const std::function<bool(const CursorPayload&)>& wanted,
                                           std::vector<uint8_t>* shape = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    SampleRecord* sample = nullptr;
    // A status other than S_OK ends the wait at once, and the caller sees the same empty result as
    // after a timeout.
    if (stream.GetSample(&sample) != S_OK) return std::nullopt;
    // S_OK without a sample only means nothing yet, so the loop asks again until the time is up.
    if (!sample) continue;
    CursorPayload payload;
    std::memcpy(&payload, sample->data.payload, sizeof payload);
    // The payload holds just a pointer to the picture, so its bytes are copied out before the next
    // GetSample. This happens for unwanted samples too: the vector ends with the latest shape
    // seen, even if the matching sample carries none.
    if (shape && payload.shape) shape->assign(payload.shape, payload.shape + payload.shapeBytes);
    if (wanted(payload)) return payload;
  }
  return std::nullopt;
}

// A window of the test's own under the pointer, in the foreground: the
// cursor shown is the one its thread sets.
class ForegroundWindow {
 public:
  ForegroundWindow() {
    // The class cursor stays null, so DefWindowProcW has none to put back when the mouse moves,
    // and the one given to SetCursor remains.
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"kelvo cursor test";
    RegisterClassW(&type);
    // The window covers (0, 0) to (640, 480), so both positions the test sets, (100, 200) and
    // (300, 50), keep the pointer over it.
    window_ = CreateWindowExW(WS_EX_TOPMOST, type.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, type.hInstance, nullptr);
    SetForegroundWindow(window_);
    Pump();
  }
  ~ForegroundWindow() {
    if (window_) DestroyWindow(window_);
  }
  // A copy would destroy the same window twice.
  ForegroundWindow(const ForegroundWindow&) = delete;
  ForegroundWindow& operator=(const ForegroundWindow&) = delete;
  // Handles what is queued for the calling thread and returns without waiting. It must run on the
  // thread that created the window, as messages go to that thread's queue.
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  explicit operator bool() const { return window_ != nullptr; }

 private:
  HWND window_ = nullptr;
};

void SendMouseButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

TEST(Win32CursorFeed, FollowsPositionShapeAndButtons) {
  // Declared before the window and the feed, so it is destroyed after both.
  OwnedCursor own = AlphaCursor();
  ForegroundWindow window;
  ASSERT_TRUE(window);
  ASSERT_TRUE(SetCursorPos(100, 200));
  Ref<CursorStream> stream = CursorStream::Create();
  std::string error;
  std::unique_ptr<Win32CursorFeed> feed = Win32CursorFeed::Start(stream, nullptr, &error);
  ASSERT_TRUE(feed) << error;

  std::vector<uint8_t> shapeBytes;
  auto first = WaitForCursor(
      *stream.Get(), [](const CursorPayload& p) { return p.x == 100 && p.y == 200; }, &shapeBytes);
  ASSERT_TRUE(first) << "the position SetCursorPos set";

  // Messages already waiting are handled first, so that none of them can change the cursor after
  // SetCursor.
  ForegroundWindow::Pump();
  SetCursor(own.get());
  // The unusual 4x2 size tells the test's cursor from a system cursor that may be reported
  // earlier.
  auto shaped = WaitForCursor(
      *stream.Get(), [](const CursorPayload& p) { return p.shape && p.shapeWidth == 4 && p.shapeHeight == 2; },
      &shapeBytes);
  ASSERT_TRUE(shaped) << "the shape of the cursor in use";
  EXPECT_EQ(shaped->hotspotX, 3);
  EXPECT_EQ(shaped->hotspotY, 1);
  EXPECT_EQ(shaped->shapeBytes, 4 * 2 * 4);
  ASSERT_EQ(shapeBytes.size(), 32u);
  EXPECT_EQ(shapeBytes[2], 255) << "red, the first pixel";

  ASSERT_TRUE(SetCursorPos(300, 50));
  EXPECT_TRUE(WaitForCursor(*stream.Get(), [](const CursorPayload& p) { return p.x == 300 && p.y == 50; }));

  SendMouseButton(MOUSEEVENTF_LEFTDOWN);
  // The release is sent only after the press was reported, so the button stays down long enough
  // for the feed to notice it.
  EXPECT_TRUE(WaitForCursor(*stream.Get(), [](const CursorPayload& p) { return p.event == (kCursorPress | 1); }));
  SendMouseButton(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(WaitForCursor(*stream.Get(), [](const CursorPayload& p) { return p.event == (kCursorRelease | 1); }));
  feed.reset();
  // Another cursor is put in use before the test's own one is destroyed at the end of the scope.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// The next 'keyb' item, or nothing within the time; the stream is stopped then.
std::optional<std::string> NextItem(DataItemStream& stream,
                                    std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  // GetSample may block, so it runs on a second thread while this one keeps the time.
  auto item = std::async(std::launch::async, [&stream]() -> std::optional<std::string> {
    SampleRecord* sample = nullptr;
    if (stream.GetSample(&sample) != S_OK || !sample) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sample->data.payload), sample->data.length);
  });
  if (item.wait_for(patience) == std::future_status::timeout) {
    // Stopping the stream releases a blocked GetSample; without it get() below could wait forever.
    // The stream is finished afterwards, so a call expected to time out must come last.
    stream.Control(control::kStopDelivering, nullptr);
  }
  return item.get();
}

void SendKey(WORD virtualKey, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

TEST(Win32KeyFeed, HookTurnsKeysIntoItems) {
  auto clock = std::make_shared<RecordingClock>();
  clock->Start();
  Ref<DataItemStream> keys = DataItemStream::Create(fourcc::kKeyboard, clock);
  std::string error;
  std::unique_ptr<Win32KeyFeed> feed = Win32KeyFeed::Start(keys, &error);
  ASSERT_TRUE(feed) << error;
  // Three events are sent before the first is read, so the checks below also show that items queue
  // up in order.
  SendKey('K', 0);
  SendKey('K', KEYEVENTF_KEYUP);
  SendKey(VK_RETURN, 0);
  EXPECT_EQ(NextItem(*keys.Get()), R"({"event":"down","key":"k","keysym":107,"keycode":75,"origin":"win32"})");
  EXPECT_EQ(NextItem(*keys.Get()), R"({"event":"up","key":"k","keysym":107,"keycode":75,"origin":"win32"})");
  EXPECT_EQ(NextItem(*keys.Get()), R"({"event":"down","key":"Return","keysym":65293,"keycode":13,"origin":"win32"})");
  SendKey(VK_RETURN, KEYEVENTF_KEYUP);
  EXPECT_EQ(NextItem(*keys.Get()), R"({"event":"up","key":"Return","keysym":65293,"keycode":13,"origin":"win32"})");
  feed.reset();
  SendKey('K', 0);
  SendKey('K', KEYEVENTF_KEYUP);
  // A pass waits out the full time, hence 500 ms in place of the default ten seconds.
  EXPECT_EQ(NextItem(*keys.Get(), std::chrono::milliseconds(500)), std::nullopt) << "the hook is gone with the feed";
}

}  // namespace
}  // namespace kelvo::host
