// The data sidecar "<recording>.data.jsonl" read back: one JSON object a
// line with the stream's kind ("mice", "keyb", "mark"), its time in
// 100-ns units, the payload (base64, and as text when printable) and, for
// the cursor, the decoded record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interval_stats.h"

namespace kelvo::inspect {

struct CursorItem {
  int32_t x = 0;
  int32_t y = 0;
  int32_t event = 0;
  bool visible = false;
  bool hasShape = false;
  int32_t shapeBytes = 0;
};

struct DataItem {
  // "mice", "keyb", "mark" as the sidecar names them. Files written before
  // it did so say "data" for keystrokes and markers; their payloads name
  // themselves, and the kind is then taken from them.
  std::string kind;
  int stream = -1;  // the sidecar's stream number
  std::optional<int64_t> time100ns;
  std::string text;  // the payload as text, when the sidecar gives it
  std::optional<CursorItem> cursor;
};

struct SidecarReport {
  std::string path;
  bool present = false;
  int64_t malformedLines = 0;
  std::vector<DataItem> items;  // in file order
  std::map<std::string, IntervalStats> byKind;

  std::vector<const DataItem*> OfKind(const std::string& kind) const;
};

std::string SidecarPathFor(const std::string& recording);
SidecarReport InspectSidecar(const std::string& path);

}  // namespace kelvo::inspect
