#include "folder_query.h"

#include <optional>
#include <string>

#include "common/dynamic_library.h"
#include "common/text.h"
#include "log_os.h"

namespace qvlog {

namespace {

using kelvo::common::KString;

bool IsSeparator(KelvoChar c) { return c == '/' || c == '\\'; }

// Length of the root that a path must keep: "C:\" is 3, "/" or "\" is 1.
size_t RootLength(const KString& path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (!path.empty() && IsSeparator(path[0])) return 1;
  return 0;
}

// Drops trailing '/' and '\' but keeps a bare root ("/", "C:\").
KString WithoutTrailingSeparator(KString path) {
  const size_t root = RootLength(path);
  while (path.size() > root && IsSeparator(path.back())) path.pop_back();
  return path;
}

KString FolderFor(const char* overrideVariable) {
  const std::optional<std::string> configured = os::EnvironmentUtf8(overrideVariable);
  if (configured && !configured->empty()) return kelvo::common::FromUtf8(*configured);
  return kelvo::common::ModuleDirectoryOf(reinterpret_cast<const void*>(&QueryFolder));
}

}  // namespace

int QueryFolder(const char* overrideVariable, KelvoChar* buffer, int capacity) noexcept {
  if (!buffer) return -1;
  if (capacity < 0) return -1;  // no room is known, not even for the terminator
  buffer[0] = 0;
  if (capacity == 0) return -1;
  try {
    const KString folder = WithoutTrailingSeparator(FolderFor(overrideVariable));
    if (folder.empty() || folder.size() > static_cast<size_t>(capacity)) return -1;
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = 0;
    return 0;
  } catch (...) {
    return -1;  // out of memory
  }
}

}  // namespace qvlog
