// Data streams land in the JSON Lines sidecar "<output>.data.jsonl", which
// Python's json module reads back: stream, kind, id, exact times, payload
// bytes, text only where printable, cursor samples decoded with their shape
// bytes followed from the shape address.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "media_fixture.h"
#include "muxer_session.h"
#include "probe.h"

namespace muxer_test {
namespace {

namespace fs = std::filesystem;

// Prints one '|'-joined line per JSON object; bytes as hex.
constexpr const char* kReader = R"PY(
import base64, json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    o = json.loads(line)
    text = o.get('text')
    parts = [o['stream'], o['kind'], o['stream_id'], o['time_100ns'], o['seconds'], o['length'],
             base64.b64decode(o['base64']).hex(), 'notext' if text is None else text.encode('utf-8').hex()]
    if 'cursor' in o:
        c = o['cursor']
        if c is None:
            parts.append('nocursor')
        else:
            s = c['shape']
            parts += [c['x'], c['y'], c['event'], c['visible'],
                      'noshape' if s is None else '%s:%d:%s' % (','.join(map(str, s['fields'])), s['byte_count'],
                                                                base64.b64decode(s['base64']).hex())]
    print('|'.join(map(str, parts)))
)PY";

// Two lower-case digits per byte, the same form as bytes.hex() in the Python reader, so both sides
// can be compared as plain strings.
std::string Hex(const uint8_t* bytes, size_t size) {
  std::string hex;
  // Two digits and the terminating null that snprintf writes.
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    hex += digits;
  }
  return hex;
}
std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The cursor record of the cursor capture stream.
Bytes CursorRecord(int32_t x, int32_t y, int32_t event, int32_t visible, const int32_t shape[4], int32_t shapeBytes,
                   const uint8_t* shapeAddress) {
  // The 44 bytes are packed: four head fields at 0, four shape fields at 16, the shape's byte
  // count at 32 and its address at 36. The address is not on an 8-byte boundary, so a plain struct
  // would be padded differently; hence the copies by offset.
  Bytes record(44, 0);
  const int32_t head[4] = {x, y, event, visible};
  std::memcpy(record.data(), head, sizeof head);
  std::memcpy(record.data() + 16, shape, 16);
  std::memcpy(record.data() + 32, &shapeBytes, 4);
  // Only the address goes into the record, so the shape's buffer must outlive the WriteSample call
  // that follows it.
  const auto address = reinterpret_cast<uint64_t>(shapeAddress);
  std::memcpy(record.data() + 36, &address, 8);
  return record;
}

// Returns one reader line per sidecar line. A line that is not JSON makes json.loads raise, so
// Python exits non-zero and the expectation fails; lines printed before it are still returned for
// the comparison.
std::vector<std::string> ReadBack(const fs::path& sidecar) {
  int exitCode = -1;
  const std::string output =
      RunCommand("python3 -c " + ShellQuote(kReader) + " " + ShellQuote(sidecar.string()), &exitCode);
  EXPECT_EQ(exitCode, 0) << "every line is JSON";
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(MuxerSidecar, DataSamplesReadBackWithStandardJson) {
  ScratchFolder folder;
  const fs::path path = folder / "with-data.mkv";
  // The sidecar numbers streams over the whole recording, audio included: audio is 0, keys 1,
  // marks 2 and mouse 3. Those are the first fields of the expected lines, so the order of the
  // AddStream calls matters.
  const kelvo::SettingsHead audioHead = AudioHead(kPcm, 8000, 1);
  const kelvo::SettingsHead keysHead = DataHead(kelvo::fourcc::kKeyboard);
  const kelvo::SettingsHead markHead = DataHead(0);  // the extra-data filter's head names no kind
  const kelvo::SettingsHead mouseHead = DataHead(kelvo::fourcc::kMouse);
  ComPtr<IMuxer> muxer = CreateMuxer(1, path.string(), {audioHead, keysHead, markHead, mouseHead});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> audio = AddStream(muxer.Get(), audioHead);
  ComPtr<IMuxerStream> keys = AddStream(muxer.Get(), keysHead);
  ComPtr<IMuxerStream> marks = AddStream(muxer.Get(), markHead);
  ComPtr<IMuxerStream> mouse = AddStream(muxer.Get(), mouseHead);
  ASSERT_EQ(SetStreamId(keys.Get(), 21), S_OK);
  ASSERT_EQ(SetStreamId(marks.Get(), 22), S_OK);
  ASSERT_EQ(SetStreamId(mouse.Get(), 23), S_OK);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);

  // Quotes, a line break, a tab and a backslash all need escaping in JSON; an unescaped line break
  // would also split the object over two lines.
  const Bytes typed = Text("Hello \"world\"\n\ttab\\");
  // 0xFE and 0xFF never occur in UTF-8, so this payload must come back without text.
  const Bytes binary = {0x00, 0x01, 0xFE, 0xFF};
  const Bytes marker = Text("chapter \xE2\x9C\x93");
  // The trailing null counts in the length and stays in the base64 bytes, but the text is expected
  // without it.
  Bytes markerWithNul = marker;
  markerWithNul.push_back(0);
  Bytes shape(64);
  for (size_t i = 0; i < shape.size(); ++i) shape[i] = static_cast<uint8_t>(i * 3);
  const int32_t shapeFields[4] = {32, 32, 4, 5};
  const int32_t noShape[4] = {0, 0, 0, 0};
  const Bytes withShape = CursorRecord(100, -5, 2, 1, shapeFields, 64, shape.data());
  const Bytes withoutShape = CursorRecord(101, -4, 0, 0, noShape, 0, nullptr);
  const Bytes tooShort(20, 7);

  // The length is set apart from the payload's size, because cursor samples state more bytes than
  // their record holds.
  const auto write = [](IMuxerStream* stream, const Bytes& payload, int64_t time, int32_t length) {
    kelvo::SampleRecord sample = Sample(payload, time);
    sample.data.length = length;
    EXPECT_EQ(stream->WriteSample(&sample, 0), S_OK);
  };
  const auto size = [](const Bytes& bytes) { return static_cast<int32_t>(bytes.size()); };
  write(keys.Get(), typed, 15000000, size(typed));
  write(keys.Get(), binary, 20000001, size(binary));
  write(marks.Get(), markerWithNul, 333333, size(markerWithNul));
  // The stated length is 44 + 64 = 108, yet the buffer holds only the 44-byte record. The expected
  // line has length 108 but just those 44 bytes in base64; the 64 shape bytes are reached through
  // the address.
  write(mouse.Get(), withShape, 10000000, 44 + 64);
  write(mouse.Get(), withoutShape, 10333333, 44 + 64);  // the length still counts the written shape
  // 20 bytes cannot hold a 44-byte cursor record, so the cursor is null while the raw bytes are
  // still kept.
  write(mouse.Get(), tooShort, 10666666, size(tooShort));
  // An unset time is written as null for both the ticks and the seconds, which Python prints as
  // None.
  write(keys.Get(), typed, kelvo::kTimeNotSet, size(typed));
  EXPECT_EQ(keys->WriteSample(nullptr, 0), S_OK) << "a null item writes nothing";
  // One audio block gives the container a real stream, so the count of 1 at the end shows that the
  // three data streams stayed out of it.
  const Bytes block = PcmBlock(800, 1, 0);
  kelvo::SampleRecord sound = Sample(block, 0);
  ASSERT_EQ(audio->WriteSample(&sound, 0), S_OK);
  ASSERT_EQ(muxer->Close(), S_OK);

  const std::string shapeText = "32,32,4,5:64:" + Hex(shape);
  // Lines stand in the order of the writes, not by stream or time, so the sample without a time
  // comes last. Seconds keep all seven decimals: 20000001 ticks give 2.0000001. The null item adds
  // no line.
  const std::vector<std::string> expected = {
      "1|keyb|21|15000000|1.5|" + std::to_string(typed.size()) + "|" + Hex(typed) + "|" + Hex(typed),
      "1|keyb|21|20000001|2.0000001|4|" + Hex(binary) + "|notext",
      "2|data|22|333333|0.0333333|" + std::to_string(markerWithNul.size()) + "|" + Hex(markerWithNul) + "|" +
          Hex(marker),
      "3|mice|23|10000000|1.0|108|" + Hex(withShape) + "|notext|100|-5|2|True|" + shapeText,
      "3|mice|23|10333333|1.0333333|108|" + Hex(withoutShape) + "|notext|101|-4|0|False|noshape",
      "3|mice|23|10666666|1.0666666|20|" + Hex(tooShort) + "|notext|nocursor",
      "1|keyb|21|None|None|" + std::to_string(typed.size()) + "|" + Hex(typed) + "|" + Hex(typed),
  };
  EXPECT_EQ(ReadBack(folder / "with-data.mkv.data.jsonl"), expected);
  EXPECT_EQ(RunFfprobe(path).streams.size(), 1u) << "data streams are not in the container";
}

TEST(MuxerSidecar, DataOnlyRecordingWritesOnlyTheSidecar) {
  ScratchFolder folder;
  const fs::path path = folder / "keys-only.mp4";
  const kelvo::SettingsHead keysHead = DataHead(kelvo::fourcc::kKeyboard);
  ComPtr<IMuxer> muxer = CreateMuxer(2, path.string(), {keysHead});
  ASSERT_TRUE(muxer);
  ComPtr<IMuxerStream> keys = AddStream(muxer.Get(), keysHead);
  ASSERT_EQ(muxer->BeginWrite(), S_OK);
  const Bytes key = Text("q");
  kelvo::SampleRecord sample = Sample(key, 42);
  ASSERT_EQ(keys->WriteSample(&sample, 0), S_OK);
  ASSERT_EQ(muxer->Close(), S_OK);
  // The list is compared whole, so an empty keys-only.mp4 left beside the sidecar would fail here.
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"keys-only.mp4.data.jsonl"});
  // 42 ticks of 100 ns are 4.2e-06 s. SetStreamId is not called in this test, and the id reads
  // back as 0.
  EXPECT_EQ(ReadBack(folder / "keys-only.mp4.data.jsonl"),
            std::vector<std::string>{"0|keyb|0|42|4.2e-06|1|" + Hex(key) + "|" + Hex(key)});
}

}  // namespace
}  // namespace muxer_test
