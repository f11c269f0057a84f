// The file-system questions behind the output check, asked without opening
// anything that could block (a FIFO) and without following links.
#pragma once

#include <optional>
#include <string>

namespace kelvo::record {

enum class PathKind { kMissing, kRegular, kLink, kDirectory, kFifo, kSocket, kDevice, kOther };

PathKind KindAt(const std::string& path);
// Whether another process holds the recording lock on the file at path.
bool LockedByAnotherRecording(const std::string& path);
// Why nothing can be created in the path's folder, or nothing when it can.
std::optional<std::string> FolderProblem(const std::string& path);

}  // namespace kelvo::record
