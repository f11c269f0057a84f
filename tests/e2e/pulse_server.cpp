/*
 * Runs a PulseAudio daemon as a child process for as long as the object lives. The constructor
 * writes a start script, forks the daemon with its own runtime and home folders, and polls it with
 * pactl until it answers. Pactl and LoadModule reach it through ClientEnvironment, which points at
 * the socket in the runtime folder. The destructor ends the process before it removes that folder.
 */
#include "pulse_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"

namespace kelvo::e2e {

namespace fs = std::filesystem;

namespace {

// The server's socket lies in the runtime folder, and a socket's path holds
// at most 107 bytes: a test's own folder, named after the test, is too long.
std::string ShortRuntimeFolder() {
  // mkdtemp replaces the X's in place, so the same string holds the finished path afterwards.
  std::string pattern = (fs::temp_directory_path() / "kelvo-pulse-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

PulseServer::PulseServer(const std::string& folder) : folder_(folder + "/pulse"), runtime_(ShortRuntimeFolder()) {
  fs::create_directories(folder_ + "/home");
  // Without a runtime folder nothing is forked: pid_ stays -1, which StopServer skips, and ready_
  // stays false.
  if (runtime_.empty()) return;
  fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
  const std::string script = folder_ + "/server.pa";
  std::ofstream(script) << "load-module module-native-protocol-unix\n"
                        << "load-module module-null-sink sink_name=" << kSink << " rate=48000 norewinds=1\n"
                        << "set-default-sink " << kSink << "\n";
  pid_ = fork();
  if (pid_ == 0) {
    const std::string log = folder_ + "/server.log";
    if (!freopen(log.c_str(), "w", stderr)) _exit(127);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("HOME", (folder_ + "/home").c_str(), 1);
    unsetenv("PULSE_SERVER");
    execlp("pulseaudio", "pulseaudio", "-n", "-F", script.c_str(), "--daemonize=no", "--exit-idle-time=-1",
           "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr", nullptr);
    // Reached only if execlp fails. _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it copied from the test process.
    _exit(127);
  }
  // Up to 100 tries with 100 ms pauses, about 10 s plus the time pactl takes; a failed fork skips
  // the loop.
  for (int attempt = 0; pid_ > 0 && attempt < 100 && !ready_; ++attempt) {
    ready_ = Pactl({"info"});
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

PulseServer::~PulseServer() {
  StopServer();
  std::error_code ignored;
  if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
}

// Asks with SIGTERM, waits up to about 5 s (50 times 100 ms), then kills. The guard matters, as
// kill with -1 would signal every process the user may signal. Both paths collect the child with
// waitpid, so no zombie is left.
void PulseServer::StopServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int waited = 0; waited < 50; ++waited) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::map<std::string, std::string> PulseServer::ClientEnvironment() const {
  return {{"PULSE_SERVER", "unix:" + runtime_ + "/pulse/native"}, {"XDG_RUNTIME_DIR", runtime_}};
}

bool PulseServer::Pactl(const std::vector<std::string>& arguments, std::string* out) const {
  std::vector<std::string> command{"pactl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Finished run = RunProgram(command, folder_ + "/pactl", 10, ClientEnvironment());
  if (out) *out = run.out;
  return run.exited && run.exitCode == 0;
}

int PulseServer::LoadModule(const std::string& module, const std::string& arguments) const {
  std::string out;
  if (!Pactl({"load-module", module, arguments}, &out)) return -1;
  try {
    // pactl prints the new module's index; stoi stops at the newline after it and throws when
    // there is no number.
    return std::stoi(out);
  } catch (...) {
    return -1;
  }
}

}  // namespace kelvo::e2e
