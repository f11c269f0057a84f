/*
 * Keeps a one-line token in a file under the user's configuration folder. The caller gets the path
 * from ScreencastTokenPath and passes it to the load and save functions, having first checked that
 * it is not empty.
 */
#include "screencast_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kelvo::record {

namespace fs = std::filesystem;

std::string ScreencastTokenPath(const char* configHome, const char* home) {
  std::string folder;
  // A relative or empty value counts as unset, so the token's place does not depend on the working
  // directory.
  if (configHome && configHome[0] == '/') {
    folder = configHome;
  } else if (home && home[0] == '/') {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  return folder + "/kelvo/screencast-token";
}

std::string LoadScreencastToken(const std::string& path) {
  std::ifstream file(path);
  std::string token;
  // A file that cannot be opened leaves token empty. Reading one line also drops the newline that
  // saving adds.
  std::getline(file, token);
  return token;
}

bool SaveScreencastToken(const std::string& path, const std::string& token, std::string* error) {
  const fs::path target(path);
  std::error_code failure;
  if (!fs::exists(target.parent_path(), failure)) {
    fs::create_directories(target.parent_path(), failure);
    if (failure) {
      *error = "cannot make " + target.parent_path().string() + ": " + failure.message();
      return false;
    }
    // Applies only to a folder made just now; one that already existed keeps its mode.
    fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, failure);
  }
  // Written beside the old one and renamed over it: a reader never sees half a token.
  const std::string partial = path + ".new";
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot write " + partial + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = token + "\n";
  // The mode of an earlier file of that name, or the umask, must not widen access.
  const bool written =
      fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close may overwrite errno, so the value from fchmod or write is kept for the message; a failed
  // rename reports its own errno.
  const int saved = errno;
  close(fd);
  if (!written || rename(partial.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
    unlink(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace kelvo::record
