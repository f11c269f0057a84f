// The data sidecar: a JSON Lines file written line by line, each line
// handed to the system at once so that a crash loses at most the line
// being written. Safe to use from several threads.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace broker::mux {

class SidecarFile {
 public:
  SidecarFile() = default;
  SidecarFile(const SidecarFile&) = delete;
  SidecarFile& operator=(const SidecarFile&) = delete;
  ~SidecarFile() { Close(); }

  // Creates or truncates the file; false (logged) when it cannot be written.
  bool Open(const std::string& path);
  // Appends the line and a line break; nothing when not open. False when
  // the write failed (logged once).
  bool WriteLine(std::string_view line);
  void Close();
  // Closes the file and goes on in a new one at the path, with no line
  // between them; false (logged) when the new one cannot be created.
  bool Reopen(const std::string& path);
  // Closes and deletes the file.
  void Remove();

 private:
  bool OpenLocked(const std::string& path);

  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failureLogged_ = false;
};

}  // namespace broker::mux
