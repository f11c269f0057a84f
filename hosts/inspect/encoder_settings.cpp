/*
 * Searches raw bytes for the settings text that libx264 or libx265 embeds and condenses it into
 * one short line. The signatures are tried in table order; after a match the text is cut at its
 * first unprintable byte, the version is read from its front, and the options behind it are
 * filtered against a fixed list. The pieces are views into the caller's bytes until the returned
 * string copies them.
 */
#include "encoder_settings.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kelvo::inspect {

namespace {

struct Signature {
  std::string_view opening;  // how the encoder's text begins
  std::string_view name;     // what the report calls the encoder
};

// libx264: "x264 - core 164 r3095 ...", libx265: "x265 (build 199) - 3.5...".
constexpr std::array<Signature, 2> kSignatures{{{"x264 - core ", "x264 core "}, {"x265 (build ", "x265 build "}}};

// The options shown, as both encoders spell them ('-' read as '_').
constexpr std::array<std::string_view, 7> kShownOptions{"rc",          "crf",    "bitrate", "vbv_maxrate",
                                                        "vbv_bufsize", "keyint", "bframes"};

// Bytes from 0x80 up end the run whether char is signed (negative, so below 0x20) or unsigned
// (above 0x7E).
std::string_view PrintableRun(std::string_view text) {
  const auto end = std::find_if(text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; });
  return text.substr(0, static_cast<size_t>(end - text.begin()));
}

std::string Normalised(std::string_view key) {
  std::string name(key);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::string ShownOptions(std::string_view options) {
  std::string shown;
  size_t begin = 0;
  while (begin < options.size()) {
    size_t end = options.find(' ', begin);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view option = options.substr(begin, end - begin);
    const size_t equals = option.find('=');
    // Bare words, and the empty pieces between doubled spaces, have no '=' and are dropped;
    // "vbv-maxrate=5000" comes out as " vbv_maxrate=5000".
    if (equals != std::string_view::npos) {
      const std::string key = Normalised(option.substr(0, equals));
      if (std::find(kShownOptions.begin(), kShownOptions.end(), key) != kShownOptions.end()) {
        shown += " " + key + std::string(option.substr(equals));
      }
    }
    begin = end + 1;
  }
  return shown;
}

}  // namespace

std::string EncoderSettingsIn(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Table order decides, not position: an x264 text anywhere in the bytes is taken before an x265
  // one.
  for (const Signature& signature : kSignatures) {
    const size_t at = text.find(signature.opening);
    if (at == std::string_view::npos) continue;
    const std::string_view run = PrintableRun(text.substr(at + signature.opening.size()));
    // Stops at the space in "164 r3095" and at the bracket in "199) - 3.5"; with neither, npos is
    // clamped to the whole run.
    const std::string_view version = run.substr(0, std::min(run.find_first_of(" )"), run.size()));
    constexpr std::string_view kOptions = "options: ";
    const size_t options = run.find(kOptions);
    const std::string shown =
        options == std::string_view::npos ? "" : ShownOptions(run.substr(options + kOptions.size()));
    // Each shown option brings its own leading space, so the colon needs none after it.
    return std::string(signature.name) + std::string(version) + (shown.empty() ? "" : ":" + shown);
  }
  return {};
}

}  // namespace kelvo::inspect
