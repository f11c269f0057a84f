/*
 * Forks and executes a program with its standard streams tied to files, then polls for its end and
 * reads those files back. The constructor starts the child, Wait reaps it and fills a Finished,
 * and the destructor kills and reaps a child that was not waited for. Once reaped_ is set the
 * system may reuse the pid, so Signal and the destructor leave it alone.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvo::e2e {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& outputBase,
                           const std::map<std::string, std::string>& environment, const std::string& input)
    : outputBase_(outputBase) {
  pid_ = fork();
  if (pid_ != 0) return;
  const int out = open((outputBase + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open((outputBase + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open(input.c_str(), O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // The final 1 replaces an inherited variable of the same name; the others stay inherited.
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
  // the parent.
  _exit(127);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

Finished ChildProcess::Wait(double timeoutSeconds) {
  Finished finished;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  while (true) {
    // WNOHANG yields 0 while the child runs, so the limit gets checked.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > limit) {
      finished.timedOut = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reaped_ = true;
  finished.exited = WIFEXITED(status);
  // A program returning 3 gives exitCode 3 and signal 0; one killed by SIGKILL gives -1 and 9.
  finished.exitCode = finished.exited ? WEXITSTATUS(status) : -1;
  finished.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  finished.out = ReadFile(outputBase_ + ".out");
  finished.err = ReadFile(outputBase_ + ".err");
  return finished;
}

Finished RunProgram(const std::vector<std::string>& command, const std::string& outputBase, double timeoutSeconds,
                    const std::map<std::string, std::string>& environment) {
  ChildProcess child(command, outputBase, environment);
  return child.Wait(timeoutSeconds);
}

}  // namespace kelvo::e2e
