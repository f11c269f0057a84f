// The screen-share token file: its place follows the user's configuration
// folder, it keeps exactly the last token saved, and nobody but the user
// can read it, whatever the umask or an earlier file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "screencast_token.h"

namespace kelvo::record {
namespace {

namespace fs = std::filesystem;

TEST(ScreencastToken, PathFollowsTheConfigurationFolder) {
  struct Case {
    const char* configHome;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/kelvo/screencast-token"},
      {nullptr, "/home/u", "/home/u/.config/kelvo/screencast-token"},
      {"", "/home/u", "/home/u/.config/kelvo/screencast-token"},
      {"relative/cfg", "/home/u", "/home/u/.config/kelvo/screencast-token"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreencastTokenPath(c.configHome, c.home), c.path)
        << (c.configHome ? c.configHome : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

TEST(ScreencastToken, KeepsTheLastTokenForTheUserAlone) {
  const fs::path folder = fs::temp_directory_path() / "kelvo-screencast-token-test";
  fs::remove_all(folder);
  const std::string path = (folder / "kelvo" / "screencast-token").string();
  EXPECT_EQ(LoadScreencastToken(path), "");

  const mode_t umaskBefore = umask(0);
  std::string error;
  ASSERT_TRUE(SaveScreencastToken(path, "first-token", &error)) << error;
  EXPECT_EQ(LoadScreencastToken(path), "first-token");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder / "kelvo").permissions() & fs::perms::all, fs::perms::owner_all);

  // A file left readable by others is replaced by one that is not.
  fs::permissions(path, fs::perms::all, fs::perm_options::replace);
  ASSERT_TRUE(SaveScreencastToken(path, "second", &error)) << error;
  umask(umaskBefore);
  EXPECT_EQ(LoadScreencastToken(path), "second");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(path + ".new"));

  // A folder that cannot be made: the reason, and no file.
  std::ofstream(folder / "plain-file") << "x";
  EXPECT_FALSE(SaveScreencastToken((folder / "plain-file" / "kelvo" / "t").string(), "x", &error));
  EXPECT_NE(error, "");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kelvo::record
