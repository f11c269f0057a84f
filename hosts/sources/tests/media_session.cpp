/*
 * Runs a private D-Bus bus, PipeWire daemon and session manager as child processes for as long as
 * a MediaSession lives. The constructor first points the environment at its own folders, then
 * launches each daemon, since a forked child inherits the environment as it stands. Launch records
 * the process ids that the destructor later ends, and sends output to the log files that Log reads
 * back for error texts.
 */
#include "media_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvo::host::test {

namespace fs = std::filesystem;

std::string MissingProgram(const std::vector<std::string>& programs) {
  const char* path = std::getenv("PATH");
  for (const std::string& program : programs) {
    bool found = false;
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; !found && std::getline(folders, folder, ':');) {
      found = access((folder + "/" + program).c_str(), X_OK) == 0;
    }
    if (!found) return program;
  }
  return {};
}

MediaSession::MediaSession(const std::string& folder) : folder_(folder) {
  // The runtime folder holds sockets, whose paths must stay short.
  std::string pattern = (fs::temp_directory_path() / "kelvo-pw-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path. On failure runtime_
  // stays empty, which tells the destructor there is no folder to remove.
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a runtime folder";
    return;
  }
  runtime_ = pattern;
  for (const char* sub : {"/config", "/state", "/home"}) fs::create_directories(folder_ + sub);
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  setenv("PIPEWIRE_RUNTIME_DIR", runtime_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
  setenv("HOME", (folder_ + "/home").c_str(), 1);
  const std::string bus = runtime_ + "/bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");

  Launch({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus});
  if (!WaitForSocket(bus)) {
    error_ = "dbus-daemon did not start: " + Log("dbus-daemon");
    return;
  }
  Launch({"pipewire"});
  if (!WaitForSocket(runtime_ + "/pipewire-0")) {
    error_ = "pipewire did not start: " + Log("pipewire");
    return;
  }
  Launch({"wireplumber"});
}

MediaSession::~MediaSession() {
  for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) {
    kill(*pid, SIGTERM);
    bool ended = false;
    // Polls for up to about 2 s per child (100 waits of 20 ms) before resorting to SIGKILL.
    for (int waited = 0; waited < 100 && !ended; ++waited) {
      ended = waitpid(*pid, nullptr, WNOHANG) == *pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      kill(*pid, SIGKILL);
      waitpid(*pid, nullptr, 0);
    }
  }
  std::error_code ignored;
  if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
}

pid_t MediaSession::Launch(const std::vector<std::string>& command) {
  const std::string log = folder_ + "/" + command.front() + ".log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(127);
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // execvp returns only on failure; _exit then ends the child without running the exit handlers
    // or flushing the stdio buffers copied from the test process.
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  // A failed fork gives -1, which must stay out of the list: kill(-1) would signal every process
  // the user may signal.
  if (pid > 0) pids_.push_back(pid);
  return pid;
}

// Gives up after about 5 s, 500 tries 10 ms apart.
bool MediaSession::WaitForSocket(const std::string& path) const {
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string MediaSession::Log(const std::string& program) const {
  std::ifstream file(folder_ + "/" + program + ".log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace kelvo::host::test
