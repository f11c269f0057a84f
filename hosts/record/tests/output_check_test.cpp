// The recorder's own check of the output path refuses, without opening
// or writing anything there, every path a recording must not replace: a
// link, a device, a FIFO, a folder, a socket, an existing file without -y,
// and a file that another recording holds locked.
#include "output_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace kelvo::record {
namespace {

namespace fs = std::filesystem;

// Owns a temporary folder and the descriptors that keep locks and sockets alive. The helpers are
// public because the case functions call them through an OutputCheck reference, where protected
// access would not compile.
class OutputCheck : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable array and not a literal.
    // The short path also leaves room for the socket name, as sun_path is a small fixed buffer.
    char pattern[] = "/tmp/output-check-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // Closing the descriptors releases the locks and sockets before the folder goes.
    for (int descriptor : held_) close(descriptor);
    fs::remove_all(folder_);
  }

 public:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // A lock as the muxer holds it, from another open file description.
  void Lock(const std::string& path) {
    // flock belongs to the open file description, so a second open of the same path conflicts with
    // this one even within one process. That lets a single test play both recordings.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(descriptor, LOCK_EX | LOCK_NB), 0);
    // The descriptor stays open until TearDown, since closing it would drop the lock before the
    // check runs.
    held_.push_back(descriptor);
  }
  void BindSocket(const std::string& path) {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is left alone, so the path stays terminated; a
    // longer path would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind alone creates the socket file. Nothing needs to listen, because the check looks at the
    // kind of file.
    ASSERT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    held_.push_back(descriptor);
  }

 private:
  fs::path folder_;
  std::vector<int> held_;
};

TEST_F(OutputCheck, RefusesWhatARecordingMustNotReplace) {
  struct Case {
    const char* name;
    // Puts the obstacle in place at the path just before the check; it gets the fixture for paths,
    // locks and sockets.
    std::function<void(OutputCheck&, const std::string& path)> prepare;
    bool overwrite;
    std::optional<std::string> message;  // nothing: accepted
  };
  // The links, special files and locks are all tried with overwrite on, so -y must not get past
  // them; it only lifts the refusal of an ordinary existing file. A recording in progress is
  // recognised by a lock on either name, for example out8.mkv.part or out9.mkv.
  const Case cases[] = {
      {"a new file", [](OutputCheck&, const std::string&) {}, false, std::nullopt},
      {"an existing file", [](OutputCheck&, const std::string& p) { std::ofstream(p) << "x"; }, false,
       "exists; give -y (--overwrite)"},
      {"an existing file with -y", [](OutputCheck&, const std::string& p) { std::ofstream(p) << "x"; }, true,
       std::nullopt},
      {"a symbolic link",
       [](OutputCheck& t, const std::string& p) {
         std::ofstream(t.Path("target")) << "x";
         fs::create_symlink(t.Path("target"), p);
       },
       true, "is a symbolic link"},
      {"a dangling symbolic link", [](OutputCheck& t, const std::string& p) { fs::create_symlink(t.Path("none"), p); },
       true, "is a symbolic link"},
      {"a FIFO", [](OutputCheck&, const std::string& p) { mkfifo(p.c_str(), 0644); }, true, "is a FIFO"},
      {"a folder", [](OutputCheck&, const std::string& p) { fs::create_directory(p); }, true, "is a directory"},
      {"a socket", [](OutputCheck& t, const std::string& p) { t.BindSocket(p); }, true, "is a socket"},
      {"being written under its temporary name", [](OutputCheck& t, const std::string& p) { t.Lock(p + ".part"); },
       true, "another recording is writing"},
      {"being written after publication", [](OutputCheck& t, const std::string& p) { t.Lock(p); }, true,
       "another recording is writing"},
      {"a FIFO at the temporary name", [](OutputCheck&, const std::string& p) { mkfifo((p + ".part").c_str(), 0644); },
       true, "is a FIFO"},
      {"a missing folder", [](OutputCheck&, const std::string&) {}, false, "cannot write"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case a fresh name, so leftovers of one case cannot decide the next.
    // The missing folder needs a path of its own, below "none", which no case creates.
    const std::string path =
        std::string(c.name) == "a missing folder" ? Path("none/out.mkv") : Path("out" + std::to_string(n++) + ".mkv");
    c.prepare(*this, path);
    const std::optional<std::string> problem = OutputProblem(path, c.overwrite);
    // Compares presence first and stops on a mismatch, so the message below is read only when
    // there is one.
    ASSERT_EQ(problem.has_value(), c.message.has_value()) << problem.value_or("(none)");
    if (c.message) {
      EXPECT_NE(problem->find(*c.message), std::string::npos) << *problem;
    }
  }
  // out0.mkv belongs to the "a new file" case, whose preparation does nothing; if it exists now,
  // OutputProblem itself made it.
  EXPECT_FALSE(fs::exists(Path("out0.mkv"))) << "the check creates nothing";
  if (fs::exists("/dev/null")) {
    // Overwrite is on, so the refusal must come from the kind of file and not from the file
    // existing.
    const std::optional<std::string> device = OutputProblem("/dev/null", true);
    ASSERT_TRUE(device);
    EXPECT_NE(device->find("is a device"), std::string::npos) << *device;
  }
}

}  // namespace
}  // namespace kelvo::record
