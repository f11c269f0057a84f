/*
 * Reads the sidecar line by line into items and keeps a list of times for each kind, from which
 * the statistics are computed at the end. A line that does not parse or lacks a required field is
 * counted and skipped, so one bad line does not cost the others. A file that cannot be opened
 * gives a report with present still false.
 */
#include "sidecar_inspection.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "utf8_path.h"

namespace kelvo::inspect {

// The pointers lead into items and hold only while the report lives and items is unchanged.
std::vector<const DataItem*> SidecarReport::OfKind(const std::string& kind) const {
  std::vector<const DataItem*> found;
  for (const DataItem& item : items) {
    if (item.kind == kind) found.push_back(&item);
  }
  return found;
}

std::string SidecarPathFor(const std::string& recording) { return recording + ".data.jsonl"; }

namespace {

std::optional<CursorItem> ReadCursor(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  CursorItem cursor;
  // A missing coordinate throws, and InspectSidecar then counts the whole line as malformed.
  cursor.x = value.at("x").get<int32_t>();
  cursor.y = value.at("y").get<int32_t>();
  cursor.event = value.value("event", 0);
  cursor.visible = value.value("visible", false);
  const auto shape = value.find("shape");
  if (shape != value.end() && shape->is_object()) {
    cursor.hasShape = true;
    cursor.shapeBytes = shape->value("byte_count", 0);
  }
  return cursor;
}

// kelvo-record's keystrokes carry "event" and "key", its markers "marker".
std::string KindFromPayload(const std::string& text) {
  // Parsing without exceptions: text that is not JSON gives a value that is no object, hence plain
  // "data".
  const nlohmann::json payload = nlohmann::json::parse(text, nullptr, false);
  if (!payload.is_object()) return "data";
  if (payload.contains("marker")) return "mark";
  if (payload.contains("event") && payload.contains("key")) return "keyb";
  return "data";
}

}  // namespace

SidecarReport InspectSidecar(const std::string& path) {
  SidecarReport report;
  report.path = path;
  std::ifstream file(Utf8Path(path));
  if (!file) return report;
  report.present = true;
  std::map<std::string, std::vector<double>> times;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    try {
      const nlohmann::json object = nlohmann::json::parse(line);
      DataItem item;
      item.kind = object.at("kind").get<std::string>();
      if (object.at("time_100ns").is_number_integer()) item.time100ns = object["time_100ns"].get<int64_t>();
      item.stream = object.value("stream", -1);
      item.text = object.value("text", "");
      if (item.kind == "data") item.kind = KindFromPayload(item.text);
      if (const auto cursor = object.find("cursor"); cursor != object.end()) item.cursor = ReadCursor(*cursor);
      // Comes after the last step that can throw a JSON exception, so a malformed line leaves no
      // time behind, and before the move, which empties item.
      if (item.time100ns) times[item.kind].push_back(static_cast<double>(*item.time100ns) / 1e7);
      report.items.push_back(std::move(item));
    } catch (const nlohmann::json::exception&) {
      ++report.malformedLines;  // a line cut by a crash, or not ours
    }
  }
  for (const auto& [kind, list] : times) report.byKind[kind] = ComputeIntervalStats(list);
  return report;
}

}  // namespace kelvo::inspect
