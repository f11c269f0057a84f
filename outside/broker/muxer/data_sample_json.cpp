/*
 * Turns one data sample into one JSON object by appending to a single string in a fixed key order.
 * Cursor samples have their binary record unpacked field by field, including a shape that lies
 * outside the payload and is reached through an address in the record. Other payloads gain a text
 * form when they are printable.
 */
#include "data_sample_json.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>

#include "base64.h"
#include "json_text.h"
#include "kelvo/identifiers.h"

namespace broker::mux {

namespace {

// Copies the bytes because a record in a payload need not be aligned for int32; the value is taken
// in the machine's own byte order.
int32_t ReadInt32(const uint8_t* bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

void AppendInt(std::string& out, int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  out += text;
}

// 100-ns units as decimal seconds, exactly.
void AppendSeconds(std::string& out, int64_t time) {
  // Negates in unsigned arithmetic, since the lowest int64 has no positive counterpart. For
  // example, -15000000 gives magnitude 15000000 and prints as -1.5000000.
  const uint64_t magnitude = time < 0 ? 0 - static_cast<uint64_t>(time) : static_cast<uint64_t>(time);
  char text[32];
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%07" PRIu64, time < 0 ? "-" : "", magnitude / 10000000u,
                magnitude % 10000000u);
  out += text;
}

// Reads up to byte 44 (an 8-byte address at 36), so the caller must have checked for a full
// record. The address is used as a pointer in this process, and its memory must still be valid
// during the call.
void AppendShape(std::string& out, const uint8_t* record) {
  uint64_t address = 0;
  std::memcpy(&address, record + 36, sizeof address);
  const int32_t byteCount = ReadInt32(record, 32);
  if (address == 0 || byteCount <= 0) {
    out += "null";
    return;
  }
  out += "{\"fields\":[";
  for (int i = 0; i < 4; ++i) {
    if (i) out.push_back(',');
    AppendInt(out, ReadInt32(record, 16 + 4 * static_cast<size_t>(i)));
  }
  out += "],\"byte_count\":";
  AppendInt(out, byteCount);
  out += ",\"base64\":";
  // A count of exactly the limit is still read; above it the fields and the count are kept and the
  // memory is not touched.
  if (byteCount > kMaxCursorShapeBytes) {
    out += "null";
  } else {
    const auto* shape = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    out.push_back('"');
    out += Base64Encode(std::span<const uint8_t>(shape, static_cast<size_t>(byteCount)));
    out.push_back('"');
  }
  out.push_back('}');
}

void AppendCursor(std::string& out, const uint8_t* record) {
  out += "{\"x\":";
  AppendInt(out, ReadInt32(record, 0));
  out += ",\"y\":";
  AppendInt(out, ReadInt32(record, 4));
  out += ",\"event\":";
  AppendInt(out, ReadInt32(record, 8));
  out += ",\"visible\":";
  out += ReadInt32(record, 12) != 0 ? "true" : "false";
  out += ",\"shape\":";
  AppendShape(out, record);
  out.push_back('}');
}

}  // namespace

std::string FourccKind(uint32_t fourcc) {
  if (fourcc == 0) return "data";
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // The lowest byte is the first character: 0x6563696D gives "mice". One unprintable byte turns
    // the whole code into hex.
    const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", fourcc);
      return hex;
    }
    text.push_back(c);
  }
  return text;
}

std::string DataKind(const DataStreamLabel& label) {
  if (label.fourcc != 0) return FourccKind(label.fourcc);
  const auto id = static_cast<uint32_t>(label.streamId);
  // Other stream ids are plain numbers and are not read as text.
  if (id == kelvo::fourcc::kKeyboard || id == kelvo::fourcc::kMarker) return FourccKind(id);
  return "data";
}

std::string DataSampleLine(const DataStreamLabel& label, const kelvo::SampleRecord& sample) {
  // The decode time stands in when no presentation time is set; when both are negative the line
  // carries nulls.
  const int64_t time = sample.presentationTime >= 0 ? sample.presentationTime : sample.decodeTime;
  const bool isCursor = label.fourcc == kelvo::fourcc::kMouse;
  // The length is printed as given, even when it is negative or the payload is null; only the
  // available count decides what is read. A cursor sample of 60 bytes prints length 60 but encodes
  // its first 44.
  const int32_t length = sample.data.length;
  const size_t available = sample.data.payload && length > 0 ? static_cast<size_t>(length) : 0;
  const bool decodeCursor = isCursor && available >= kCursorRecordSize;
  const std::span<const uint8_t> payload(sample.data.payload, decodeCursor ? kCursorRecordSize : available);

  std::string line = "{\"stream\":";
  AppendInt(line, label.index);
  line += ",\"kind\":";
  AppendJsonString(line, DataKind(label));
  line += ",\"stream_id\":";
  AppendInt(line, label.streamId);
  line += ",\"time_100ns\":";
  if (time >= 0) {
    AppendInt(line, time);
    line += ",\"seconds\":";
    AppendSeconds(line, time);
  } else {
    line += "null,\"seconds\":null";
  }
  line += ",\"length\":";
  AppendInt(line, length);
  line += ",\"base64\":\"";
  line += Base64Encode(payload);
  line.push_back('"');
  // Cursor samples have a cursor key even when too short to decode, and never a text key.
  if (isCursor) {
    line += ",\"cursor\":";
    if (decodeCursor) {
      AppendCursor(line, sample.data.payload);
    } else {
      line += "null";
    }
  } else if (const auto text = PrintableText(payload)) {
    line += ",\"text\":";
    AppendJsonString(line, *text);
  }
  line.push_back('}');
  return line;
}

}  // namespace broker::mux
