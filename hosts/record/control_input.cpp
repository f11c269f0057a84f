/*
 * Turns raw input bytes into control requests, either one per key press or one per line. Poll
 * drains the available input into the parser, which keeps an unfinished line between calls.
 */
#include "control_input.h"

#include <cctype>

namespace kelvo::record {

namespace {

// Returns a view into the caller's text, which must outlive it. The casts matter because isspace
// is undefined for negative char values.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

ControlRequest ControlParser::ParseLine(std::string_view line) {
  using Kind = ControlRequest::Kind;
  line = Trimmed(line);
  // "m  intro" splits at index 1 into the word "m" and the rest "intro". Without a space the whole
  // line is the word.
  const size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : Trimmed(line.substr(space));
  if (word == "p" && rest.empty()) return {Kind::kTogglePause, {}};
  if (word == "pause" && rest.empty()) return {Kind::kPause, {}};
  if (word == "resume" && rest.empty()) return {Kind::kResume, {}};
  // Only a marker takes text after the word, and it may be empty; "pause now" ends up as unknown.
  if (word == "m" || word == "marker") return {Kind::kMarker, std::string(rest)};
  if ((word == "q" || word == "quit" || word == "stop") && rest.empty()) return {Kind::kStop, {}};
  return {Kind::kUnknown, std::string(line)};
}

std::vector<ControlRequest> ControlParser::Feed(std::string_view bytes) {
  using Kind = ControlRequest::Kind;
  std::vector<ControlRequest> requests;
  for (const char c : bytes) {
    if (keys_) {
      switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'p':
          requests.push_back({Kind::kTogglePause, {}});
          break;
        case 'm':
          requests.push_back({Kind::kMarker, {}});
          break;
        case 'q':
          requests.push_back({Kind::kStop, {}});
          break;
        default:
          break;  // other keys, Enter among them, do nothing
      }
      continue;
    }
    if (c != '\n') {
      // A line may arrive in pieces: "pau" and then "se\n" give one pause request.
      line_ += c;
      continue;
    }
    // Blank lines are dropped here instead of being reported as unknown commands.
    if (!Trimmed(line_).empty()) requests.push_back(ParseLine(line_));
    line_.clear();
  }
  return requests;
}

std::vector<ControlRequest> ControlInput::Poll() {
  std::vector<ControlRequest> requests;
  std::string bytes;
  while (!ended_) {
    bytes.clear();
    // The end of a pipe or file: no more commands, the recording goes on.
    if (!ReadAvailable(&bytes)) ended_ = true;
    // Tested after the end is noted, so bytes that arrive together with the end are still parsed.
    if (bytes.empty()) break;
    for (ControlRequest& request : parser_.Feed(bytes)) requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace kelvo::record
