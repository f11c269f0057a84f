// A headless Wayland desktop of the test's own: a private session bus,
// PipeWire with its session manager, a wlroots compositor (software
// rendering, one output of a solid colour) and the screen-cast portal with
// its wlroots backend, set to share that output without asking (or to ask
// through a given command). Each runs
// with the test's own runtime, configuration and state folders and is
// ended by its process id. The compositor will not run as root, so when
// the test is root the desktop (and its clients) run as an unprivileged
// user, who owns the folders.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace kelvo::e2e {

class WaylandDesktop {
 public:
  static constexpr const char* kOutput = "HEADLESS-1";

  // The programs the desktop needs, each with the Debian package that has it.
  static std::vector<std::pair<std::string, std::string>> Programs();

  // folder: the test's folder (handed to the desktop's user); colour: "#RRGGBB".
  // shim: a library preloaded into the portal backend, or empty. chooser: the
  // command that stands for the desktop's dialog, or empty to share the output at once.
  WaylandDesktop(const std::string& folder, int width, int height, const std::string& colour, const std::string& shim,
                 const std::string& chooser = "");
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  // Empty when everything runs; else what did not start, with its log.
  const std::string& Error() const { return error_; }
  // A command run as the desktop's user, in its session.
  std::vector<std::string> AsUser(std::vector<std::string> command) const;
  // What a client needs to reach this desktop and no other.
  const std::map<std::string, std::string>& Environment() const { return environment_; }
  // What the program named (as started here) has written to its standard error.
  std::string Log(const std::string& name) const { return ReadFile(folder_ + "/" + name + ".err"); }
  // Ends the program named (as started here) now, as a crash or a closed share would.
  void End(const std::string& name);
  // The output's background from now on; false when the compositor refused.
  bool Paint(const std::string& colour) const;

 private:
  void Launch(const std::string& name, const std::vector<std::string>& command,
              const std::map<std::string, std::string>& extra = {});
  bool WaitFor(const std::string& what, const std::function<bool()>& ready, const std::string& log);
  bool NameOwned(const std::string& name) const;

  std::string folder_;
  std::string runtime_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  std::string error_;
  std::map<std::string, std::string> environment_;
  struct Program {
    std::string name;
    std::unique_ptr<ChildProcess> process;
  };
  std::vector<Program> processes_;  // in start order; ended in reverse
};

}  // namespace kelvo::e2e
