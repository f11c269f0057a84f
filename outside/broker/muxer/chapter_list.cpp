/*
 * Collects the markers of a recording and turns them into chapters with a title, a start and an
 * end. Each marker gets its title when it is added, from a small JSON scan of its payload, from
 * the plain text or from a running count. The ends are worked out only when the chapters are asked
 * for, because markers may arrive out of order and the end of the media is known last. The scan
 * helpers share one position, which each moves past what it has read.
 */
#include "chapter_list.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/utf8_sequence.h"
#include "json_text.h"

namespace broker::mux {

namespace {

// Needs exactly four hex digits in either case and gives nothing otherwise; "00e9" gives 233.
std::optional<uint32_t> HexQuad(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// The JSON string literal that starts at text[at] (its opening quote),
// decoded; at is left after the closing quote.
std::optional<std::string> JsonString(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    // Bytes outside escapes are copied as they are, so UTF-8 text passes through unchanged.
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++at >= text.size()) return std::nullopt;
    switch (text[at]) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'u': {
        std::optional<uint32_t> code = HexQuad(text, at + 1);
        if (!code) return std::nullopt;
        // Leaves at on the last hex digit; the loop's own step then moves past it.
        at += 4;
        // Characters above U+FFFF are written as two escapes, a high and a low surrogate, and must
        // be joined into one code point. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The second escape is consumed only when it really is a low surrogate.
        if (*code >= 0xD800 && *code < 0xDC00 && at + 2 < text.size() && text[at + 1] == '\\' && text[at + 2] == 'u') {
          const std::optional<uint32_t> low = HexQuad(text, at + 3);
          if (low && *low >= 0xDC00 && *low < 0xE000) {
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            at += 6;
          }
        }
        kelvo::common::AppendUtf8(out, *code);
        break;
      }
      default:
        out.push_back(text[at]);
        break;  // \" \\ \/
    }
  }
  return std::nullopt;
}

void SkipSpace(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
}

// Both fields may be unset in a readable object, which is different from no Members at all: then
// the text was not read as an object.
struct Members {
  std::optional<std::string> label;   // a string
  std::optional<std::string> number;  // the "marker" member, a whole number
};

// The "label" and "marker" members of a JSON object whose members before
// them are strings or numbers (as the host writes its payloads); none when
// the text is no such object.
std::optional<Members> MarkerMembers(std::string_view text) {
  Members members;
  size_t at = 0;
  SkipSpace(text, at);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  ++at;
  SkipSpace(text, at);
  if (at < text.size() && text[at] == '}') return members;
  while (true) {
    SkipSpace(text, at);
    const std::optional<std::string> name = JsonString(text, at);
    if (!name) return std::nullopt;
    SkipSpace(text, at);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    ++at;
    SkipSpace(text, at);
    if (at < text.size() && text[at] == '"') {
      std::optional<std::string> value = JsonString(text, at);
      if (!value) return std::nullopt;
      // When a name occurs twice, the later value wins.
      if (*name == "label") members.label = std::move(value);
    } else {
      const size_t start = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      // The digits stay text, so a number of any length is kept without overflow. A value that
      // does not begin with a digit, such as null or -1, leaves the member unset.
      if (*name == "marker" && at > start) members.number = std::string(text.substr(start, at - start));
      while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != '{' && text[at] != '[') ++at;
    }
    SkipSpace(text, at);
    // Reading ends at the closing brace; whatever follows it is not looked at.
    if (at < text.size() && text[at] == '}') return members;
    // The skip above stops at the opening bracket of a nested object or array, which fails here.
    // The whole text is then given up, including a label already found.
    if (at >= text.size() || text[at] != ',') return std::nullopt;
    ++at;
  }
}

}  // namespace

// Tries the label, then the payload's own number, then the plain text, and falls back to the
// count. An empty label counts as none, and an object with neither member goes straight to the
// count.
std::string MarkerTitle(std::span<const uint8_t> payload, int64_t count) {
  if (const std::optional<std::string_view> text = PrintableText(payload)) {
    if (const std::optional<Members> members = MarkerMembers(*text)) {
      if (members->label && !members->label->empty()) return *members->label;
      if (members->number) return "Marker " + *members->number;
    } else if (const size_t first = text->find_first_not_of(" \t\r\n");
               first != std::string_view::npos && (*text)[first] != '{') {
      return std::string(*text);  // JSON that is not read here never names a chapter
    }
  }
  return "Marker " + std::to_string(count);
}

// The count rises before the time is checked, so a marker left out still uses up its number: after
// one without a time, the next is the second.
void ChapterList::AddMarker(int64_t time100ns, std::span<const uint8_t> payload) {
  ++count_;
  if (time100ns < 0) return;
  // The end is only a placeholder here; Chapters sets it.
  marks_.push_back(Chapter{time100ns, time100ns, MarkerTitle(payload, count_)});
}

// Works on a copy, so it can be called again with another end and markers can still be added
// afterwards.
std::vector<Chapter> ChapterList::Chapters(int64_t end100ns) const {
  std::vector<Chapter> chapters = marks_;
  // Stable, so markers with the same time keep the order in which they were added.
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
  for (size_t i = 0; i < chapters.size(); ++i) {
    const int64_t next = i + 1 < chapters.size() ? chapters[i + 1].start : end100ns;
    // No chapter ends before it starts. With starts 0 and 50 and an end of 40, the chapters are 0
    // to 50 and 50 to 50.
    chapters[i].end = std::max(chapters[i].start, next);
  }
  return chapters;
}

}  // namespace broker::mux
