// Data samples (cursor, keystrokes, markers, a host's own) become lines of
// the data sidecar. Whatever the payload, the line is one valid JSON
// object whose base64 gives back the payload bytes (the 44-byte record for
// the cursor) and whose text, when given, is the payload itself (without
// the zeros that end a C string).
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cursor_payload.h"
#include "data_sample_json.h"
#include "fuzz_input.h"
#include "fuzz_require.h"
#include "kelvo/identifiers.h"

using kelvo::fuzz::FuzzInput;

namespace {

std::vector<uint8_t> DecodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    FUZZ_REQUIRE(value != std::string::npos);
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  static const uint32_t kinds[] = {kelvo::fourcc::kMouse, kelvo::fourcc::kKeyboard, kelvo::fourcc::kMarker, 0};
  const uint8_t kindChoice = input.Take<uint8_t>();
  broker::mux::DataStreamLabel label;
  label.index = input.Take<uint8_t>();
  label.fourcc = kindChoice < 4 * 60 ? kinds[kindChoice % 4] : input.Take<uint32_t>();
  label.streamId = input.Take<int32_t>();
  kelvo::SampleRecord sample{};
  sample.presentationTime = input.Take<int64_t>();
  // A cursor payload carries an address, which a host makes valid; one too
  // short for the record is only bytes.
  const bool cursor = label.fourcc == kelvo::fourcc::kMouse;
  const bool fullRecord = cursor && (input.Take<uint8_t>() & 1) != 0;
  std::vector<uint8_t> payload = fullRecord ? kelvo::fuzz::MakeCursorPayload(input)
                                            : input.TakeBytes(cursor ? kelvo::fuzz::kCursorRecordBytes - 1 : size);
  sample.data.payload = payload.empty() ? nullptr : payload.data();
  sample.data.length = static_cast<int32_t>(payload.size());

  const std::string line = broker::mux::DataSampleLine(label, sample);
  FUZZ_REQUIRE(line.find('\n') == std::string::npos);
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  FUZZ_REQUIRE(object.is_object());
  FUZZ_REQUIRE(object.at("length").get<int64_t>() == sample.data.length);
  const std::vector<uint8_t> decoded = DecodeBase64(object.at("base64").get<std::string>());
  if (fullRecord) {
    FUZZ_REQUIRE(decoded == std::vector<uint8_t>(payload.begin(), payload.begin() + kelvo::fuzz::kCursorRecordBytes));
  } else {
    FUZZ_REQUIRE(decoded == payload);
  }
  if (fullRecord) {
    const nlohmann::json& shape = object.at("cursor").at("shape");
    if (shape.is_object() && shape.at("base64").is_string()) {
      const size_t count = shape.at("byte_count").get<size_t>();
      FUZZ_REQUIRE(kelvo::fuzz::kCursorRecordBytes + count <= payload.size());
      FUZZ_REQUIRE(
          DecodeBase64(shape.at("base64").get<std::string>()) ==
          std::vector<uint8_t>(payload.begin() + kelvo::fuzz::kCursorRecordBytes,
                               payload.begin() + kelvo::fuzz::kCursorRecordBytes + static_cast<std::ptrdiff_t>(count)));
    }
  }
  if (object.contains("text")) {
    const std::string text = object.at("text").get<std::string>();
    // A host's C string: its terminating zeros are not text.
    std::vector<uint8_t> printed = payload;
    while (!printed.empty() && printed.back() == 0) printed.pop_back();
    FUZZ_REQUIRE(std::vector<uint8_t>(text.begin(), text.end()) == printed);
  }
  return 0;
}
