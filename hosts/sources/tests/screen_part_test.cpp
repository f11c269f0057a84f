// Choosing what of the X screen to record, apart from a server: monitors by
// number or name, windows by id or name (exact, else the one containing
// it), and rectangles clipped to the screen with even sizes.
#include <gtest/gtest.h>

#include "randr_monitors.h"
#include "screen_rect.h"
#include "x11_windows.h"

namespace kelvo::host {
namespace {

TEST(ScreenPartChoice, MonitorsAreChosenByNumberOrName) {
  // The monitor at index 1 is itself named "2", so selector "2" fits both that name and the index
  // of HDMI-1. The expected result is the monitor named "2", which is then reachable by "1" as
  // well.
  const std::vector<Monitor> monitors = {
      {"DP-1", {0, 0, 1920, 1080}, true}, {"2", {1920, 0, 1280, 1024}, false}, {"HDMI-1", {3200, 0, 800, 600}, false}};
  const std::pair<const char*, const char*> found[] = {{"0", "DP-1"}, {"HDMI-1", "HDMI-1"}, {"1", "2"}, {"2", "2"}};
  for (const auto& [selector, name] : found) {
    std::string error;
    const std::optional<Monitor> monitor = ChooseMonitor(monitors, selector, &error);
    ASSERT_TRUE(monitor.has_value()) << selector << ": " << error;
    EXPECT_EQ(monitor->name, name) << selector << " (a name wins over a number)";
  }
  // "3" is one past the last index, "dp-1" differs from a name only in case, and "1x" is a number
  // with something after it. Each refusal must list the choices as index and name, so the user can
  // correct the selector.
  for (const char* selector : {"3", "-1", "dp-1", "", "1x"}) {
    std::string error;
    EXPECT_FALSE(ChooseMonitor(monitors, selector, &error).has_value()) << selector;
    EXPECT_NE(error.find("0 DP-1, 1 2, 2 HDMI-1"), std::string::npos) << error;
  }
  EXPECT_EQ(MonitorListing(monitors),
            "0  DP-1  1920x1080+0+0  primary\n1  2  1280x1024+1920+0\n2  HDMI-1  800x600+3200+0\n");
}

TEST(ScreenPartChoice, WindowsAreChosenByExactNameOrTheOneThatContainsIt) {
  // "Terminal" is the whole name of the first window and also part of the second, yet it must give
  // 0x200001: an exact name settles the choice before partial matches are counted. "build" has no
  // exact match and is found in one name only.
  const std::vector<WindowInfo> windows = {{0x200001, "Terminal", {}},
                                           {0x200002, "Terminal - build", {}},
                                           {0x200003, "Editor: notes.txt", {}},
                                           {0x200004, "Editor: todo.txt", {}}};
  const std::pair<const char*, xcb_window_t> found[] = {
      {"Terminal", 0x200001}, {"build", 0x200002}, {"notes", 0x200003}, {"Editor: todo.txt", 0x200004}};
  for (const auto& [selector, id] : found) {
    std::string error;
    const std::optional<WindowInfo> window = ChooseWindowByName(windows, selector, &error);
    ASSERT_TRUE(window.has_value()) << selector << ": " << error;
    EXPECT_EQ(window->id, id) << selector;
  }
  // "Editor" is part of two names and equal to neither, so the error gives both ids to choose
  // from. The empty selector is contained in every string, but must count as no match, not as
  // four.
  const std::pair<const char*, const char*> refused[] = {
      {"Editor", "2 windows are named 'Editor': give the id of one (0x200003, 0x200004)"},
      {"Browser", "no window is named 'Browser'"},
      {"", "no window is named ''"}};
  for (const auto& [selector, message] : refused) {
    std::string error;
    EXPECT_FALSE(ChooseWindowByName(windows, selector, &error).has_value()) << selector;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(ScreenPartChoice, WindowIdsAreHexOrDecimal) {
  // 0x1a00003 and 27262979 are the same number. "0x" has no digits, 0 is refused although it
  // parses, and 0x1ffffffff needs 33 bits where a window id has 32.
  const std::pair<const char*, std::optional<xcb_window_t>> cases[] = {
      {"0x1a00003", 0x1a00003},   {"0X1A00003", 0x1a00003}, {"27262979", 27262979u},
      {"0x", std::nullopt},       {"0", std::nullopt},      {"12ab", std::nullopt},
      {"Terminal", std::nullopt}, {"", std::nullopt},       {"0x1ffffffff", std::nullopt}};
  for (const auto& [text, id] : cases) EXPECT_EQ(ParseWindowId(text), id) << text;
}

TEST(ScreenPartChoice, RectanglesAreClippedToTheScreenWithEvenSizes) {
  struct Case {
    ScreenRect rect;
    ScreenRect clipped;
  } const cases[] = {
      {{10, 20, 200, 100}, {10, 20, 200, 100}},    // inside
      {{-50, -10, 201, 101}, {0, 0, 150, 90}},     // over the top left corner: 151x91 made even
      {{600, 400, 100, 100}, {600, 400, 40, 80}},  // over the bottom right corner
      {{700, 10, 50, 50}, {700, 10, 0, 0}},        // off the screen
      {{0, 0, 640, 480}, {0, 0, 640, 480}},
  };
  // Sizes are rounded down, so the result never reaches past the screen: the second case keeps -50
  // + 201 = 151 columns and records 150. The third keeps 640 - 600 = 40 by 480 - 400 = 80. A
  // rectangle wholly outside keeps its position but has size 0x0, which Empty() must report.
  for (const Case& c : cases) {
    const ScreenRect clipped = ClipToScreen(c.rect, 640, 480);
    EXPECT_EQ(clipped.Text(), c.clipped.Text()) << c.rect.Text();
    EXPECT_EQ(clipped.Empty(), c.clipped.Empty()) << c.rect.Text();
  }
}

}  // namespace
}  // namespace kelvo::host
