/*
 * Lists the environment settings that decide where the per-user log goes on XDG systems, each with
 * the file expected below the given root. An absolute XDG_STATE_HOME wins; if it is unset or
 * relative, the folder falls back to ".local/state" under HOME.
 */
#include "log_test_support.h"

namespace qvlog_test {

std::vector<UserLogCase> UserLogCases(const std::filesystem::path& root) {
  const std::string state = Utf8Of(root / "state");
  const std::string home = Utf8Of(root / "home");
  const std::filesystem::path homeLog = root / "home" / ".local" / "state" / "kelvo" / "kelvo.log";
  return {
      {"xdg_state_home", {{"XDG_STATE_HOME", state}, {"HOME", home}}, root / "state" / "kelvo" / "kelvo.log"},
      {"home_without_xdg", {{"XDG_STATE_HOME", std::nullopt}, {"HOME", home}}, homeLog},
      {"relative_xdg_is_ignored", {{"XDG_STATE_HOME", "relative/state"}, {"HOME", home}}, homeLog},
  };
}

}  // namespace qvlog_test
