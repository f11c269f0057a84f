// The crash test's writer on POSIX: a forked child that reports through a
// pipe and dies by SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "muxer_crash_writer.h"
#include "muxer_session.h"

namespace muxer_test {

// A child of -1 means it has been reaped and must not be signalled again.
struct CrashWriter::Process {
  pid_t child = -1;
  int reports = -1;  // the pipe's reading end
};

CrashWriter::CrashWriter(int32_t type, const std::filesystem::path& path, const std::filesystem::path&) {
  // Encoding happens before the fork, so the child inherits finished packets and starts writing at
  // once.
  const H264Stream video = EncodeH264(320, 240, kCrashFrames, 30, false);
  const AacStream aac = EncodeAac(kCrashSampleRate, 2, kCrashAacPackets);
  BrokerCreateInstance();  // the library is loaded before the fork
  int ends[2];
  if (pipe(ends) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const int reportFd = ends[1];
    // _exit ends the child without running the exit handlers and static destructors it shares with
    // the test program.
    _exit(WriteUntilEnded(type, path.string(), video, aac, [reportFd](const Written& report) {
      return write(reportFd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    }));
  }
  // The parent must drop its writing end; otherwise read would wait forever instead of reporting
  // the end once the child is gone.
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return;
  }
  process_ = std::make_unique<Process>(Process{child, ends[0]});
}

CrashWriter::~CrashWriter() {
  if (!process_) return;
  if (process_->child > 0) {
    kill(process_->child, SIGKILL);
    waitpid(process_->child, nullptr, 0);
  }
  close(process_->reports);
}

bool CrashWriter::started() const { return process_ != nullptr; }

// Blocks until the next report arrives. The pipe closing means the writer has ended, and gives
// false.
bool CrashWriter::Progress(int64_t written[2]) {
  Written report{};
  if (read(process_->reports, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) return false;
  Fold(report, written);
  return true;
}

bool CrashWriter::Kill(int64_t written[2]) {
  if (kill(process_->child, SIGKILL) != 0) return false;
  int status = 0;
  const bool reaped = waitpid(process_->child, &status, 0) == process_->child;
  // Once reaped, the number may belong to another process, so the destructor must not kill it.
  process_->child = -1;
  // A writer that exited by itself was not ended by a signal, and that is a failure here.
  if (!reaped || !WIFSIGNALED(status)) return false;
  Written report{};
  while (read(process_->reports, &report, sizeof report) == static_cast<ssize_t>(sizeof report)) Fold(report, written);
  return true;
}

}  // namespace muxer_test
