// A program run by an end-to-end test: started with its own arguments and
// environment additions, its output in files, waited for with a limit or
// killed with a signal.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kelvo::e2e {

struct Finished {
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // outputBase: stdout goes to outputBase + ".out", stderr to outputBase + ".err".
  // input: the file (or FIFO) that becomes standard input.
  ChildProcess(const std::vector<std::string>& command, const std::string& outputBase,
               const std::map<std::string, std::string>& environment = {}, const std::string& input = "/dev/null");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // Kills the program (SIGKILL) when it runs past the limit.
  Finished Wait(double timeoutSeconds);

 private:
  pid_t pid_ = -1;
  std::string outputBase_;
  bool reaped_ = false;
};

// Runs to the end; the common case.
Finished RunProgram(const std::vector<std::string>& command, const std::string& outputBase, double timeoutSeconds,
                    const std::map<std::string, std::string>& environment = {});
std::string ReadFile(const std::string& path);

}  // namespace kelvo::e2e
