/*
 * Answers whether a recording may go to a path by asking the platform functions in turn about the
 * file itself, its ".part" companion and the folder; the first obstacle found is the answer.
 */
#include "output_check.h"

#include <filesystem>

#include "output_check_platform.h"
#include "utf8_path.h"

namespace kelvo::record {

namespace {

const char* KindOf(PathKind kind) {
  switch (kind) {
    case PathKind::kLink:
      return "a symbolic link (kelvo-record does not write through links; give the file's own path)";
    case PathKind::kDirectory:
      return "a directory";
    case PathKind::kFifo:
      return "a FIFO, not a regular file";
    case PathKind::kSocket:
      return "a socket, not a regular file";
    case PathKind::kDevice:
      return "a device, not a regular file";
    default:
      return "not a regular file";
  }
}

}  // namespace

std::optional<std::string> OutputProblem(const std::string& path, bool overwrite) {
  const std::string temporary = path + ".part";
  if (const PathKind kind = KindAt(path); kind != PathKind::kMissing) {
    if (kind != PathKind::kRegular) return path + " is " + KindOf(kind);
    // Asked before the overwrite test, so -y does not get past a recording that is still running.
    if (LockedByAnotherRecording(path)) return "another recording is writing " + path;
    if (!overwrite) return path + " exists; give -y (--overwrite) to replace it";
  }
  // A ".part" file that is regular and unlocked is no obstacle, even without -y.
  if (const PathKind kind = KindAt(temporary); kind != PathKind::kMissing) {
    if (kind != PathKind::kRegular) return temporary + " (the file being written) is " + KindOf(kind);
    if (LockedByAnotherRecording(temporary)) return "another recording is writing " + path;
  }
  return FolderProblem(path);
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ignored;
  // The error_code overload does not throw; on failure the result is empty and the path is
  // returned unchanged.
  const std::filesystem::path absolute = std::filesystem::absolute(inspect::Utf8Path(path), ignored);
  if (absolute.empty()) return path;
  // Normalizing works on the text alone: "/a/./b/../c.mkv" becomes "/a/c.mkv".
  const std::u8string text = absolute.lexically_normal().u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kelvo::record
